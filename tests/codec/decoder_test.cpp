// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/decoder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec/bits.h"
#include "codec/encoder.h"
#include "codec/framing.h"

namespace chirpex {
namespace {

// Default settings with only the digits, the table mode and stereo changed.
Settings settings(std::uint32_t digits, LutMode mode, bool stereo) {
    Settings s;
    s.digits = digits;
    s.lut = mode;
    s.stereo = stereo;
    return s;
}

// The smallest frame the digits allow: n = 2 x 10^D, one bin per step.
FramePlan small_plan(std::uint32_t digits, LutMode mode = LutMode::Sequential,
                     bool stereo = false) {
    // n is worked out in 64 bits before it is narrowed; the tests use D from 2 to 6, so n runs
    // from 200 up to 2000000, which still fits in 32 bits.
    std::uint64_t n = 2;
    for (std::uint32_t d = 0; d < digits; ++d) n *= 10;
    return *plan_with(settings(digits, mode, stereo), static_cast<std::uint32_t>(n), n, 1);
}

ToneRecord tone_record(const FramePlan& plan, std::uint64_t channel, std::uint32_t slot,
                       std::uint32_t payload) {
    // The tone index is slot times payload_count plus payload; at D = 2 there are 10 payloads per
    // slot, so slot 1 with payload 3 is tone 13.
    return {channel, slot, 0, payload, slot * plan.table.payload_count + payload};
}

// A frame whose slots carry the given chunks, channel 0 first.
ToneFrame chunk_frame(const FramePlan& plan, const std::vector<std::uint32_t>& chunks) {
    // Chunk k goes to channel k / 10 and slot k % 10, so each channel holds ten slots; in stereo,
    // chunk 12 lands in channel 1, slot 2.
    ToneFrame frame;
    for (std::uint32_t k = 0; k < chunks.size(); ++k) {
        // The payload comes from payload_for_chunk, so a Spread table maps chunks the same way the
        // real encoder does.
        frame.push_back(
            tone_record(plan, k / 10, k % 10, payload_for_chunk(plan.table, chunks[k])));
    }
    return frame;
}

// Encoding is assumed to succeed here, and the progress count is thrown away.
SampleList encode(const FramePlan& plan, const std::vector<ToneFrame>& frames) {
    ProgressCounter progress{0};
    return encode_frames(plan, frames, progress).value();
}

// The Result is kept, so tests can check refusals as well as reports.
Result<DecodeReport> decode(const FramePlan& plan, std::span<const float> samples) {
    ProgressCounter progress{0};
    return decode_samples(plan, samples, progress);
}

// Per number of digits, both table modes, mono and stereo.
class CleanEncoding : public testing::TestWithParam<std::uint32_t> {};

// Every slot that carries a chunk must read back at level 1 and be present, and every empty slot
// must stay below 1e-4 and be absent.
TEST_P(CleanEncoding, ReadsBackAtFullLevelInEverySlot) {
    const std::uint32_t digits = GetParam();
    for (const LutMode mode : {LutMode::Sequential, LutMode::Spread}) {
        for (const bool stereo : {false, true}) {
            const FramePlan plan = small_plan(digits, mode, stereo);
            const std::uint32_t c = plan.table.chunk_bits;
            // The first chunk is 0, which sounds as tone 0; the last frame is half full.
            std::mt19937 random(digits * 4 + stereo);
            // Adding the one end bit that the decoder looks for, this length is exactly 15 ×
            // channels chunks; a frame has ten slots per channel, so the message fills one frame
            // and half of a second.
            BitList bits(15 * plan.channels() * c - 1);
            // Starting at c leaves the first c bits zero, so chunk 0 is 0; the check below pins
            // that down.
            for (std::size_t i = c; i < bits.size(); ++i) bits[i] = random() & 1u;
            const FramedMessage framed = frame_message(plan, bits);
            ASSERT_EQ(framed.frames[0][0].tone, 0u);

            const SampleList samples = encode(plan, framed.frames);
            ProgressCounter progress{0};
            const Result<DecodeReport> report = decode_samples(plan, samples, progress);
            std::string where = std::to_string(digits) + " digits";
            where += stereo ? " stereo " : " mono ";
            where += lut_mode_name(mode);
            ASSERT_TRUE(report.ok()) << where << ": " << report.error();
            // Progress counts frames analyzed, two here.
            EXPECT_EQ(progress.load(), 2u) << where;
            EXPECT_EQ(report->chunks, framed.chunks) << where;
            ASSERT_TRUE(report->message.ok()) << where;
            EXPECT_EQ(report->message.value(), bits) << where;
            EXPECT_TRUE(report->warnings.empty()) << where;
            ASSERT_EQ(report->frames.size(), 2u) << where;
            // k counts slots across both frames, channel by channel, in the same order chunk_frame
            // fills them.
            std::size_t k = 0;
            for (const auto& frame : report->frames) {
                ASSERT_EQ(frame.size(), 10 * plan.channels()) << where;
                for (const ToneReport& tone : frame) {
                    if (k < framed.chunks.size()) {
                        EXPECT_NEAR(tone.level, 1.0, 1e-6) << where << ", slot " << k;
                        EXPECT_TRUE(tone.present);
                        EXPECT_EQ(tone.payload, payload_for_chunk(plan.table, framed.chunks[k]));
                        // The reported tone must keep the identity tone = slot × payload_count +
                        // payload.
                        EXPECT_EQ(tone.tone, tone.slot * plan.table.payload_count + tone.payload);
                    } else {
                        EXPECT_LT(tone.level, 1e-4) << where << ", slot " << k;
                        EXPECT_FALSE(tone.present);
                    }
                    ++k;
                }
            }
        }
    }
}

// One suite per digit count, named D2 to D6.
INSTANTIATE_TEST_SUITE_P(Digits, CleanEncoding, testing::Values(2u, 3u, 4u, 5u, 6u),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                             std::string name = "D";
                             name += std::to_string(info.param);
                             return name;
                         });

// The default settings, traced with the two bytes "Hi".
TEST(DecodeSamples, HiAtTheDefaults) {
    const FramePlan plan = *plan_for_settings(Settings{});
    const BitList hi = bytes_to_bits(std::string_view("Hi"));
    const Result<DecodeReport> report = decode(plan, encode(plan, frame_message(plan, hi).frames));
    ASSERT_TRUE(report.ok());
    ASSERT_EQ(report->frames.size(), 1u);
    const std::vector<ToneReport>& slots = report->frames[0];
    // Slot 1 has payload 1536 and tone 11536, so at the defaults payload_count is 10000.
    EXPECT_EQ(slots[0].tone, 2317u);
    EXPECT_EQ(slots[1].tone, 11536u);
    EXPECT_EQ(slots[1].payload, 1536u);
    for (std::size_t s = 0; s < 10; ++s) EXPECT_EQ(slots[s].present, s < 2) << s;
    EXPECT_NEAR(slots[0].level, 1.0, 1e-6);
    EXPECT_EQ(report->chunks, (std::vector<std::uint32_t>{2317, 1536}));
    // Two chunks give 26 raw bits, 13 per chunk: the 16 bits of "Hi", then the end bit, then zero
    // padding.
    EXPECT_EQ(report->raw_bits.size(), 26u);
    EXPECT_EQ(report->message.value(), hi);
    EXPECT_TRUE(report->warnings.empty());
}

TEST(DecodeSamples, AudioShorterThanOneFrame) {
    for (const bool stereo : {false, true}) {
        const FramePlan plan = *plan_for_settings(settings(5, LutMode::Sequential, stereo));
        ProgressCounter progress{0};
        // One interleaved sample short of a frame on every channel; progress stays 0 because no
        // frame is analyzed before the refusal.
        const std::vector<float> samples(250000 * plan.channels() - 1, 0.5f);
        const Result<DecodeReport> report = decode_samples(plan, samples, progress);
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error(),
                  "the audio is shorter than one frame (250000 samples per channel needed)");
        EXPECT_EQ(progress.load(), 0u);
    }
}

TEST(DecodeSamples, SamplesAfterTheLastWholeFrameAreIgnoredWithAWarning) {
    // Stereo at D = 2, so one frame holds 20 slots.
    const FramePlan plan = small_plan(2, LutMode::Sequential, true);
    const SampleList one = encode(plan, {chunk_frame(plan, {4})});
    const Result<DecodeReport> exact = decode(plan, one);
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(exact->frames.size(), 1u);
    EXPECT_TRUE(exact->warnings.empty());

    // Twenty chunks of 3 fill the first frame and a single chunk of 4 starts the second, 21 chunks
    // in all; the five extra samples are too few to make another frame.
    SampleList longer = encode(
        plan, {chunk_frame(plan, std::vector<std::uint32_t>(20, 3)), chunk_frame(plan, {4})});
    longer.insert(longer.end(), 5, 0.7f);
    const Result<DecodeReport> report = decode(plan, longer);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report->frames.size(), 2u);
    EXPECT_EQ(report->chunks.size(), 21u);
    EXPECT_EQ(report->warnings,
              (std::vector<std::string>{"5 samples after the last whole frame were ignored"}));
}

TEST(DecodeSamples, SilenceHasNoTones) {
    const FramePlan plan = small_plan(2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero and NaN are both silent; progress reaching 3 shows that all three frames are analyzed
    // before the audio is refused.
    for (const float value : {0.0f, nan}) {
        ProgressCounter progress{0};
        const Result<DecodeReport> report =
            decode_samples(plan, std::vector<float>(3 * plan.n, value), progress);
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.error(), "no tones were found in this audio");
        EXPECT_EQ(progress.load(), 3u);
    }
}

TEST(DecodeSamples, AGreatestMagnitudeOfExactlyTheSilenceThresholdIsEnough) {
    // A constant c is tone 0 at magnitude c / amplitude; 1/16 over 1.25 is exactly 0.05.
    FramePlan plan = small_plan(2);
    // The magnitude sits exactly on the threshold and is accepted, so the test is inclusive; one
    // ulp more amplitude puts it just below and leaves no tones.
    plan.amplitude = 1.25;
    const std::vector<float> samples(plan.n, 0.0625f);
    const Result<DecodeReport> report = decode(plan, samples);
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->frames[0][0].level, 1.0);
    plan.amplitude = std::nextafter(1.25, 2.0);
    const Result<DecodeReport> quieter = decode(plan, samples);
    ASSERT_FALSE(quieter.ok());
    EXPECT_EQ(quieter.error(), "no tones were found in this audio");
}

TEST(DecodeSamples, TheFirstSilentSlotEndsTheMessage) {
    const FramePlan plan = small_plan(2);
    // Slot 0 silent; slots 1 and 2 sound, and so do all of the second frame.
    ToneFrame first = {tone_record(plan, 0, 1, 3), tone_record(plan, 0, 2, 5)};
    const SampleList samples =
        encode(plan, {first, chunk_frame(plan, std::vector<std::uint32_t>(10, 6))});
    SampleList longer = samples;
    // The one extra sample gives the first of the two warnings.
    longer.push_back(0.0f);
    const Result<DecodeReport> report = decode(plan, longer);
    ASSERT_TRUE(report.ok());
    // Slot 0 is silent, so reading stops at once: no chunks, no raw bits and no end bit.
    EXPECT_TRUE(report->chunks.empty());
    EXPECT_TRUE(report->raw_bits.empty());
    ASSERT_FALSE(report->message.ok());
    EXPECT_EQ(report->message.error(), "no end marker found in the decoded bits");
    // The 12 ignored tones are slots 1 and 2 of the first frame plus all ten slots of the second.
    EXPECT_EQ(report->warnings,
              (std::vector<std::string>{"1 samples after the last whole frame were ignored",
                                        "12 tones after the first silent slot were ignored"}));
    // Tones after the end keep their presence in the frame view.
    EXPECT_FALSE(report->frames[0][0].present);
    EXPECT_TRUE(report->frames[0][1].present);
    // Slot 1 with payload 3 is tone 1 × 10 + 3 = 13.
    EXPECT_EQ(report->frames[0][1].tone, 13u);
    EXPECT_TRUE(report->frames[1][9].present);
}

TEST(DecodeSamples, TheMessageIsTheBitsBeforeTheLastOne) {
    const FramePlan plan = small_plan(2);
    const struct {
        std::vector<std::uint32_t> chunks;
        BitList raw_bits;
        std::optional<BitList> message;
    } cases[] = {
        {{0, 1}, {0, 0, 0, 0, 0, 1}, BitList{0, 0, 0, 0, 0}},
        {{4}, {1, 0, 0}, BitList{}},
        {{0}, {0, 0, 0}, std::nullopt},
        {{5, 2}, {1, 0, 1, 0, 1, 0}, BitList{1, 0, 1, 0}},
    };
    // At D = 2 a chunk is 3 bits, highest bit first, and the message is every bit before the last
    // 1: {4} is 100, which leaves an empty message, and all zeros have no end bit.
    for (const auto& c : cases) {
        const Result<DecodeReport> report =
            decode(plan, encode(plan, {chunk_frame(plan, c.chunks)}));
        ASSERT_TRUE(report.ok());
        EXPECT_EQ(report->chunks, c.chunks);
        EXPECT_EQ(report->raw_bits, c.raw_bits);
        if (c.message) {
            ASSERT_TRUE(report->message.ok());
            EXPECT_EQ(report->message.value(), *c.message);
        } else {
            ASSERT_FALSE(report->message.ok());
            EXPECT_EQ(report->message.error(), "no end marker found in the decoded bits");
        }
    }
}

TEST(DecodeSamples, ASequentialTableIsSearchedOnlyOverItsOwnPayloads) {
    // D = 2: a sequential table yields payloads 0 to 7, a spread one 0 to 9.
    const FramePlan sequential = small_plan(2, LutMode::Sequential);
    const FramePlan spread = small_plan(2, LutMode::Spread);
    // Slot 1 uses payload 9, which is outside the sequential table's range of 0 to 7.
    const SampleList samples =
        encode(sequential, {{tone_record(sequential, 0, 0, 3), tone_record(sequential, 0, 1, 9),
                             tone_record(sequential, 0, 2, 2)}});

    const Result<DecodeReport> seq = decode(sequential, samples);
    ASSERT_TRUE(seq.ok());
    // Payload 9 is never searched, so slot 1 reads as absent; the message ends after chunk 3, and
    // slot 2 is counted as ignored.
    EXPECT_FALSE(seq->frames[0][1].present);
    EXPECT_LE(seq->frames[0][1].payload, 7u);
    EXPECT_EQ(seq->chunks, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(seq->warnings,
              (std::vector<std::string>{"1 tones after the first silent slot were ignored"}));

    // Spread: payload 9 is chunk 7, and payload 2, between table entries, the nearest chunk 2.
    const Result<DecodeReport> spr = decode(spread, samples);
    ASSERT_TRUE(spr.ok());
    EXPECT_EQ(spr->frames[0][1].payload, 9u);
    EXPECT_EQ(spr->chunks, (std::vector<std::uint32_t>{2, 7, 2}));
}

TEST(AnalyzeFrame, TiesGoToTheLowestPayloadAndBinZeroIsHalved) {
    const FramePlan plan = small_plan(2, LutMode::Spread, true);
    // One forward transform and one buffer of n values are reused by analyze_frame.
    const RealFftPlan transform(plan.n, FftDirection::Forward);
    RealBuffer buffer(plan.n);
    // Frame 1 holds an impulse on the left, whose bins are all exactly 1, and zeros on the right.
    std::vector<float> samples(2 * plan.n * 2, 0.0f);
    // Stereo samples are interleaved, so frame 1 starts at index 2n, and that index is its first
    // left-channel sample.
    samples[2 * plan.n] = 1.0f;
    // The last argument picks frame 1, skipping the silent frame 0.
    const std::vector<SlotDetection> found = analyze_frame(plan, transform, buffer, samples, 1);
    ASSERT_EQ(found.size(), 20u);
    // Every bin of the impulse has modulus 1; dividing by amplitude × n / 2 gives the magnitude
    // that each non-zero bin should read.
    const double unit = 1.0 / (plan.amplitude * static_cast<double>(plan.n) * 0.5);
    for (std::uint32_t k = 0; k < 20; ++k) {
        const SlotDetection& d = found[k];
        EXPECT_EQ(d.channel, k / 10);
        EXPECT_EQ(d.slot, k % 10);
        // Slot 0 of the left channel: payload 0 sits on the halved bin 0, so payload 1 wins.
        EXPECT_EQ(d.payload, k == 0 ? 1u : 0u) << k;
        // The right channel is all zeros: every magnitude is 0, so the tie goes to payload 0.
        EXPECT_DOUBLE_EQ(d.magnitude, k < 10 ? unit : 0.0) << k;
    }
}

TEST(AnalyzeFrame, MagnitudesThatAreNotNumbersNeverWin) {
    const FramePlan plan = small_plan(2);
    const RealFftPlan transform(plan.n, FftDirection::Forward);
    RealBuffer buffer(plan.n);
    const std::vector<float> samples(plan.n, std::numeric_limits<float>::quiet_NaN());
    for (const SlotDetection& d : analyze_frame(plan, transform, buffer, samples, 0)) {
        // A NaN magnitude never beats the starting -1.0, so payload 0 and -1.0 stay.
        EXPECT_EQ(d.magnitude, -1.0);
        EXPECT_EQ(d.payload, 0u);
    }
}

// Every bin weighed on its own: what the loudest payload must be, however the search skips.
SlotDetection loudest_by_walking(const std::vector<Complex>& spectrum, std::uint64_t m,
                                 std::uint32_t first_tone, std::uint32_t last_payload,
                                 double divisor) {
    // Starting at -1 lets any real magnitude, zero included, take the lead, while NaN never does.
    SlotDetection best{0, 0, 0, -1.0};
    for (std::uint32_t v = 0; v <= last_payload; ++v) {
        const std::uint64_t bin = m * (first_tone + v);
        const double re = spectrum[bin].real();
        const double im = spectrum[bin].imag();
        const double square = re * re + im * im;
        // Squares outside the normal range, whether overflowed (1e200 squared), below DBL_MIN
        // (3e-160 squared is about 9e-320), zero, infinite or NaN, go through hypot, which
        // computes the modulus without squaring into overflow or underflow.
        const double modulus =
            square >= DBL_MIN && square <= DBL_MAX ? std::sqrt(square) : std::hypot(re, im);
        // Bin 0 counts half, as in analyze_frame.
        const double magnitude = modulus / divisor * (bin == 0 ? 0.5 : 1.0);
        // A strict comparison keeps the lowest payload on a tie.
        if (magnitude > best.magnitude) best = {0, 0, v, magnitude};
    }
    return best;
}

// Noise with one thing planted in it: values whose squares overflow, underflow or are not
// numbers, ties with the loudest, a loudest at either end of the slot or just past a block of
// quieter ones, and bins that get louder all the way.
TEST(LoudestPayload, AsLoudAsWeighingEveryBinOnItsOwn) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    enum class Plant { Nothing, Huge, Tiny, Infinite, NotANumber, Tie, First, Last, Rising };
    const Plant plants[] = {Plant::Nothing,    Plant::Huge, Plant::Tiny,
                            Plant::Infinite,   Plant::Tie,  Plant::First,
                            Plant::NotANumber, Plant::Last, Plant::Rising};
    std::mt19937_64 random(19);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // Payload counts on either side of 32 and 64, plus one and 1000.
    for (const std::uint32_t payloads : {1u, 31u, 32u, 33u, 65u, 1000u}) {
        for (const std::uint64_t m : {1u, 3u}) {
            for (const std::uint32_t first_tone : {0u, 7u}) {
                for (const Plant plant : plants) {
                    const std::uint32_t last = payloads - 1;
                    // One value past the last payload's bin, so index m × (first_tone + last) is
                    // always in range.
                    std::vector<Complex> spectrum(m * (first_tone + payloads) + 1);
                    for (Complex& value : spectrum) value = {noise(random), noise(random)};
                    const auto at = [&](std::uint32_t v) -> Complex& {
                        return spectrum[m * (first_tone + v)];
                    };
                    const std::uint32_t where = static_cast<std::uint32_t>(random() % payloads);
                    switch (plant) {
                        case Plant::Nothing:
                            break;
                        case Plant::Huge:
                            at(where) = {1e200, -1e200};
                            break;
                        case Plant::Tiny:
                            // Scales every payload bin down to about 1e-170 so their squares
                            // underflow, then plants 3e-160 as the loudest.
                            for (std::uint32_t v = 0; v <= last; ++v) at(v) *= 1e-170;
                            at(where) = {3e-160, 0.0};
                            break;
                        case Plant::Infinite:
                            at(where) = {0.0, inf};
                            break;
                        case Plant::NotANumber:
                            // NaN on every even payload: the loudest must come from the odd ones.
                            for (std::uint32_t v = 0; v <= last; v += 2) at(v) = {nan, 1.0};
                            break;
                        case Plant::Tie:
                            // Both values have modulus √8; unless where is last, the lower
                            // payload, where, must win.
                            at(where) = {2.0, 2.0};
                            at(last) = {-2.0, 2.0};
                            break;
                        case Plant::First:
                            at(0) = {5.0, 0.0};
                            break;
                        case Plant::Last:
                            at(last) = {0.0, 5.0};
                            break;
                        case Plant::Rising:
                            // The magnitude grows with every payload, so the last one is the
                            // loudest.
                            for (std::uint32_t v = 0; v <= last; ++v) at(v) = {1.0 + v, 0.0};
                            break;
                    }
                    const SlotDetection expected =
                        loudest_by_walking(spectrum, m, first_tone, last, 3.5);
                    const SlotDetection found =
                        loudest_payload(spectrum.data(), m, first_tone, last, 3.5, 1, 4);
                    const std::string where_text = std::to_string(payloads) + " payloads, m " +
                                                   std::to_string(m) + ", first tone " +
                                                   std::to_string(first_tone) + ", plant " +
                                                   std::to_string(static_cast<int>(plant));
                    EXPECT_EQ(found.payload, expected.payload) << where_text;
                    EXPECT_EQ(found.magnitude, expected.magnitude) << where_text;
                    EXPECT_EQ(found.channel, 1u);
                    EXPECT_EQ(found.slot, 4u);
                }
            }
        }
    }
}

}  // namespace
}  // namespace chirpex
