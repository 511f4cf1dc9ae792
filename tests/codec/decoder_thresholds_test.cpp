// SPDX-License-Identifier: GPL-2.0-or-later
// Round trips through the codec in which the tones do not all sound at full level: noise,
// attenuation, a DC offset, quiet tones and silence. Every row holds a tone whose level lies
// between the presence threshold and twice it, so a threshold raised anywhere above 0.3 loses
// a chunk; one row puts a level exactly on the threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/framing.h"
#include "codec/plan.h"

namespace chirpex {
namespace {

// One tone of a frame and the gain it is mixed in with.
struct Voice {
    std::uint64_t channel;
    std::uint32_t slot;
    std::uint32_t chunk;
    double gain = 1.0;
};
using VoiceFrame = std::vector<Voice>;

// Three digits, one bin per step: 2000 samples a frame, chunks of 6 bits.
FramePlan small_plan(bool stereo) {
    Settings settings;
    settings.digits = 3;
    settings.stereo = stereo;
    return *plan_with(settings, 2000, 2000, 1);
}

// The voices of each gain encoded together by the encoder, then the recordings mixed.
std::vector<float> mix(const FramePlan& plan, const std::vector<VoiceFrame>& frames) {
    std::vector<double> gains;
    for (const VoiceFrame& frame : frames) {
        for (const Voice& v : frame) {
            if (std::find(gains.begin(), gains.end(), v.gain) == gains.end())
                gains.push_back(v.gain);
        }
    }
    std::vector<double> sum(frames.size() * plan.n * plan.channels(), 0.0);
    for (const double gain : gains) {
        std::vector<ToneFrame> tones(frames.size());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            for (const Voice& v : frames[f]) {
                if (v.gain != gain) continue;
                const std::uint32_t payload = payload_for_chunk(plan.table, v.chunk);
                tones[f].push_back({v.channel, v.slot, v.chunk, payload,
                                    v.slot * plan.table.payload_count + payload});
            }
        }
        ProgressCounter progress{0};
        const auto samples = encode_frames(plan, tones, progress);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += gain * samples.value()[i];
    }
    return std::vector<float>(sum.begin(), sum.end());
}

// White noise, uniform in [-peak, peak], from a generator that every platform defines alike.
std::function<void(std::vector<float>&)> noise(double peak, std::uint32_t seed) {
    return [peak, seed](std::vector<float>& samples) {
        std::mt19937 random(seed);
        for (float& s : samples) {
            const double unit = static_cast<double>(random()) / 4294967295.0;
            s += static_cast<float>(peak * (2.0 * unit - 1.0));
        }
    };
}

std::function<void(std::vector<float>&)> scaled(float gain) {
    return [gain](std::vector<float>& samples) {
        for (float& s : samples) s *= gain;
    };
}

std::function<void(std::vector<float>&)> offset(float dc) {
    return [dc](std::vector<float>& samples) {
        for (float& s : samples) s += dc;
    };
}

// Ten chunks in frame 0, the last one quiet, then two loud ones in frame 1.
std::vector<VoiceFrame> message_with_a_quiet_tone() {
    VoiceFrame first;
    const std::uint32_t chunks[] = {41, 7, 63, 18, 33, 52, 9, 27, 60, 12};
    for (std::uint32_t s = 0; s < 10; ++s) first.push_back({0, s, chunks[s]});
    first.back().gain = 0.45;
    return {first, {{0, 0, 5}, {0, 1, 1}}};
}

const std::vector<std::uint32_t> kAllChunks = {41, 7, 63, 18, 33, 52, 9, 27, 60, 12, 5, 1};

struct Row {
    const char* name;
    bool stereo;
    std::vector<VoiceFrame> frames;
    std::function<void(std::vector<float>&)> alter;
    std::vector<std::uint32_t> chunks;
    std::vector<std::string> warnings;
    std::optional<std::string> error = std::nullopt;
    double amplitude = kToneAmplitude;
};

const std::string kOneIgnored = "1 tones after the first silent slot were ignored";

TEST(DecoderThresholds, LevelsAroundThePresenceThreshold) {
    const Row rows[] = {
        {"clean", false, message_with_a_quiet_tone(), nullptr, kAllChunks, {}},
        {"noise 0.05", false, message_with_a_quiet_tone(), noise(0.05, 1), kAllChunks, {}},
        {"noise 0.1", false, message_with_a_quiet_tone(), noise(0.1, 2), kAllChunks, {}},
        {"noise 0.2", false, message_with_a_quiet_tone(), noise(0.2, 3), kAllChunks, {}},
        {"attenuated to a tenth", false, message_with_a_quiet_tone(), scaled(0.1f), kAllChunks, {}},
        // The loudest tone falls below the silence threshold.
        {"attenuated below silence",
         false,
         message_with_a_quiet_tone(),
         scaled(0.04f),
         {},
         {},
         "no tones were found in this audio"},
        // Bin 0 sounds at half a tone in slot 0, under the louder tone there.
        {"DC offset", false, message_with_a_quiet_tone(), offset(0.045f), kAllChunks, {}},
        {"0.31 of the loudest is present",
         false,
         {{{0, 0, 20}, {0, 1, 21}, {0, 2, 22}, {0, 3, 23, 0.31}}},
         nullptr,
         {20, 21, 22, 23},
         {}},
        // The tone at 0.29 ends the message; the one at 0.45 after it is heard but ignored.
        {"0.29 of the loudest is silent",
         false,
         {{{0, 0, 20}, {0, 1, 21}, {0, 2, 22, 0.29}, {0, 3, 23, 0.45}}},
         nullptr,
         {20, 21},
         {kOneIgnored}},
        // The quiet tone is the last of the message; the whole next frame is silent.
        {"silent frame after the message",
         false,
         {message_with_a_quiet_tone()[0], {}},
         nullptr,
         {41, 7, 63, 18, 33, 52, 9, 27, 60, 12},
         {}},
        // Bin 0 of both channels, at exactly 0.625 and 0.1875: level 0.1875 / 0.625 rounds to
        // the very double 0.3, and every step to it is exact at amplitude 1.
        {"exactly on the threshold",
         true,
         {{{0, 0, 0, 0.625}, {1, 0, 0, 0.1875}}},
         nullptr,
         {0},
         {kOneIgnored},
         std::nullopt,
         1.0},
    };
    for (const Row& row : rows) {
        FramePlan plan = small_plan(row.stereo);
        plan.amplitude = row.amplitude;
        std::vector<float> samples = mix(plan, row.frames);
        if (row.alter) row.alter(samples);
        ProgressCounter progress{0};
        const Result<DecodeReport> report = decode_samples(plan, samples, progress);
        if (row.error) {
            ASSERT_FALSE(report.ok()) << row.name;
            EXPECT_EQ(report.error(), *row.error) << row.name;
            continue;
        }
        ASSERT_TRUE(report.ok()) << row.name << ": " << report.error();
        EXPECT_EQ(report->chunks, row.chunks) << row.name;
        EXPECT_EQ(report->warnings, row.warnings) << row.name;
    }
}

}  // namespace
}  // namespace chirpex
