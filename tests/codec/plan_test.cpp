// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace chirpex {
namespace {

// Sets only digits, step and frame; every other field keeps its default, so whole Settings values
// can be compared.
Settings settings(std::uint32_t digits, double step = 1, double frame = 1) {
    Settings s;
    s.digits = digits;
    s.step_hz = step;
    s.frame_secs = frame;
    return s;
}

// The text a plan gives when its sample count n falls outside 1 to 8000000.
std::string frame_error(std::uint64_t n) {
    return "a frame of " + std::to_string(n) +
           " samples is outside the supported 1 to 8000000; use a larger step or a smaller range";
}

TEST(PlanForSettings, DerivesRateFrameAndSpacing) {
    const struct {
        std::uint32_t digits;
        double step, frame;
        std::uint32_t sr;
        std::uint64_t n, m, chunk_bits;
    } cases[] = {
        {2, 1, 1, 8000, 8000, 1, 3},          {3, 1, 1, 8000, 8000, 1, 6},
        {4, 1, 1, 25000, 25000, 1, 9},        {5, 1, 1, 250000, 250000, 1, 13},
        {6, 1, 1, 2500000, 2500000, 1, 16},   {5, 0.2, 5, 50000, 250000, 1, 13},
        {5, 1, 1.5, 250000, 500000, 2, 13},   {5, 1, 2.5, 250000, 750000, 3, 13},
        {5, 1, 0.4, 250000, 250000, 1, 13},   {3, 7.5, 2, 19000, 38000, 15, 6},
        {2, 1000, 0.001, 248000, 248, 1, 3},  {5, 0.001, 1, 8000, 8000000, 1, 13},
        {5, 32, 1, 8000000, 8000000, 32, 13},
    };
    for (const auto& c : cases) {
        const Result<FramePlan> plan = plan_for_settings(settings(c.digits, c.step, c.frame));
        ASSERT_TRUE(plan.ok()) << plan.error();
        EXPECT_EQ(plan->sr, c.sr) << c.digits << " " << c.step << " " << c.frame;
        EXPECT_EQ(plan->n, c.n);
        EXPECT_EQ(plan->m, c.m);
        EXPECT_EQ(plan->table.chunk_bits, c.chunk_bits);
        // Amplitude is the same 0.09 at every size.
        EXPECT_EQ(plan->amplitude, 0.09);
        // The plan carries its settings through unchanged.
        EXPECT_EQ(plan->settings, settings(c.digits, c.step, c.frame));
    }
}

// Step 33 would need 8250000 samples where step 32 fits exactly at 8000000; six digits at step
// 1000 need 2499998000.
TEST(PlanForSettings, Failures) {
    EXPECT_EQ(plan_for_settings(settings(5, 33, 1)).error(), frame_error(8250000));
    EXPECT_EQ(plan_for_settings(settings(6, 1000, 1)).error(), frame_error(2499998000));
    EXPECT_EQ(plan_for_settings(settings(1)).error(), "digits must be between 2 and 6");
    EXPECT_EQ(plan_for_settings(settings(5, 1, 0)).error(), "frame length must be positive");
    // A huge frame saturates n instead of wrapping.
    EXPECT_EQ(plan_for_settings(settings(5, 1, 1e300)).error(), frame_error(UINT64_MAX));
}

// Arguments are settings, sr, n and m; settings are checked first, then the range of n, then m,
// then the Nyquist limit, which at 5 digits and sr 250000 needs n of at least 199999. An m of 2^63
// is reported as the Nyquist failure, and an sr of 0 passes.
TEST(PlanWith, ChecksInOrder) {
    const Settings s = settings(5);
    EXPECT_EQ(plan_with(s, 250000, 0, 1).error(), frame_error(0));
    EXPECT_EQ(plan_with(s, 250000, 8000001, 1).error(), frame_error(8000001));
    EXPECT_EQ(plan_with(s, 250000, 250000, 0).error(), "bins per step must be at least 1");
    const std::string nyquist = "the highest frequency is above the Nyquist limit of this frame";
    EXPECT_EQ(plan_with(s, 250000, 199998, 1).error(), nyquist);
    EXPECT_TRUE(plan_with(s, 250000, 199999, 1).ok());
    EXPECT_EQ(plan_with(s, 250000, 250000, std::uint64_t{1} << 63).error(), nyquist);
    EXPECT_TRUE(plan_with(s, 0, 250000, 1).ok());
    EXPECT_EQ(plan_with(settings(9, NAN), 0, 0, 0).error(), "digits must be between 2 and 6");
}

// Here sr × m / n is 250000 × 2 / 500000 = 1 Hz per bin, so tone 12345 sits at 12345 Hz; tone
// numbers are zero-padded to the digit count.
TEST(Tones, FrequencyAndNumberText) {
    const FramePlan plan = *plan_for_settings(settings(5, 1, 1.5));
    EXPECT_DOUBLE_EQ(tone_hz(plan, 12345), 12345.0);
    EXPECT_EQ(format_tone_number(plan, 7), "00007");
    EXPECT_EQ(format_tone_number(plan, 12345), "12345");
    const FramePlan odd = *plan_for_settings(settings(3, 7.5, 2));
    EXPECT_DOUBLE_EQ(tone_hz(odd, 2), 19000.0 * 15 / 38000 * 2);
    EXPECT_EQ(format_tone_number(odd, 5), "005");
}

// Chunks print as chunk_bits binary digits, and payloads print as decimal padded to one digit
// fewer than the digit count; both print the value given rather than its table entry, as the
// Spread row shows.
TEST(Tones, ChunkAndPayloadTextAsTheTableShowsThem) {
    const struct {
        std::uint32_t digits;
        LutMode mode;
        std::uint32_t value;
        std::string_view chunk, payload;
    } cases[] = {
        {5, LutMode::Sequential, 0, "0000000000000", "0000"},
        {5, LutMode::Sequential, 2317, "0100100001101", "2317"},
        {5, LutMode::Sequential, 8191, "1111111111111", "8191"},
        {2, LutMode::Spread, 5, "101", "5"},
        {3, LutMode::Sequential, 7, "000111", "07"},
        {6, LutMode::Sequential, 1, "0000000000000001", "00001"},
    };
    for (const auto& c : cases) {
        Settings s = settings(c.digits);
        s.lut = c.mode;
        const FramePlan plan = *plan_for_settings(s);
        EXPECT_EQ(format_chunk(plan, c.value), c.chunk) << c.digits << " " << c.value;
        EXPECT_EQ(format_payload(plan, c.value), c.payload) << c.digits << " " << c.value;
    }
}

}  // namespace
}  // namespace chirpex
