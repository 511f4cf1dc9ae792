// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/audio_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "../plan_support.h"
#include "codec/header.h"
#include "codec/plan.h"
#include "codec/settings.h"
#include "codec/wav.h"

namespace chirpex {
namespace {

// Builds a default WavAudio whose only changed field is the header text, so plan_for_audio sees a
// header and nothing else.
WavAudio audio_with_header(const std::string& header) {
    WavAudio audio;
    audio.header = header;
    return audio;
}

// The header's plan wins even over settings that would be refused on their own (digits 9), and the
// header's kind "integer" replaces the Bits kind passed in.
TEST(AudioPlan, AFileWithAHeaderIsDecodedWithItsOwnSettings) {
    const FramePlan own = plan_of(Settings{.step_hz = 2, .frame_secs = 0.5, .digits = 3});
    const Settings invalid{.digits = 9};
    Result<AudioPlan> chosen =
        plan_for_audio(audio_with_header(header_text(own, "integer")), invalid, MessageKind::Bits);
    ASSERT_TRUE(chosen.ok()) << chosen.error();
    EXPECT_EQ(chosen->plan, own);
    EXPECT_EQ(chosen->kind, MessageKind::Integer);
}

// A header kind outside the known names is not refused: it falls back to Text.
TEST(AudioPlan, AHeaderKindNobodyKnowsShowsAsText) {
    Result<AudioPlan> chosen = plan_for_audio(
        audio_with_header(header_text(plan_of(Settings{}), "poem")), Settings{}, MessageKind::Bits);
    ASSERT_TRUE(chosen.ok()) << chosen.error();
    EXPECT_EQ(chosen->kind, MessageKind::Text);
}

// With an empty header, the plan is exactly what the settings alone give, and the kind passed in
// is kept.
TEST(AudioPlan, AFileWithoutAHeaderTakesTheSettingsAndTheGivenKind) {
    const Settings settings{.digits = 4, .stereo = true};
    Result<AudioPlan> chosen = plan_for_audio(WavAudio{}, settings, MessageKind::File);
    ASSERT_TRUE(chosen.ok()) << chosen.error();
    EXPECT_EQ(chosen->plan, plan_of(settings));
    EXPECT_EQ(chosen->kind, MessageKind::File);
}

// Each refusal is passed through word for word: without a header the settings step's text, with a
// header that parse_header rejects that parser's own text.
TEST(AudioPlan, RefusalsAreTheTextsOfTheStepThatRefused) {
    const Settings invalid{.digits = 9};
    Result<AudioPlan> no_header = plan_for_audio(WavAudio{}, invalid, MessageKind::Text);
    ASSERT_FALSE(no_header.ok());
    EXPECT_EQ(no_header.error(), plan_for_settings(invalid).error());

    const std::string broken = "chirpex=1\ndigits=5\n";
    Result<AudioPlan> bad_header =
        plan_for_audio(audio_with_header(broken), Settings{}, MessageKind::Text);
    ASSERT_FALSE(bad_header.ok());
    EXPECT_EQ(bad_header.error(), parse_header(broken).error());
}

// Both checks must hold: a sample rate of 250000 and a channel count equal to the plan's, 1 for
// mono and 2 for stereo, so a 44100 Hz mono file fails a mono plan.
TEST(AudioPlan, AFileFitsOnlyWithThePlansRateAndChannels) {
    const FramePlan mono = plan_of(Settings{});
    const FramePlan stereo = plan_of(Settings{.stereo = true});
    struct Case {
        std::uint32_t rate;
        std::uint64_t channels;
        const FramePlan& plan;
        bool fits;
    };
    const Case cases[] = {
        {250000, 1, mono, true},   {250000, 2, mono, false},   {44100, 1, mono, false},
        {250000, 2, stereo, true}, {250000, 1, stereo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels));
        WavAudio audio;
        audio.sample_rate = c.rate;
        audio.channels = c.channels;
        EXPECT_EQ(audio_fits_plan(audio, c.plan), c.fits);
    }
}

}  // namespace
}  // namespace chirpex
