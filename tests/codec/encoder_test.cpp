// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/encoder.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "codec/bits.h"
#include "codec/framing.h"

namespace chirpex {
namespace {

Settings settings(std::uint32_t digits, bool stereo, double frame_secs = 1.0) {
    Settings s;
    s.digits = digits;
    s.stereo = stereo;
    s.frame_secs = frame_secs;
    return s;
}

// A plan with the smallest frame the digits allow: n = 2 x 10^D, one bin per step.
FramePlan small_plan(std::uint32_t digits, bool stereo) {
    // n = 2 × 10^digits, so digits 2 gives 200 samples a frame and digits 3 gives 2000.
    std::uint64_t n = 2;
    for (std::uint32_t d = 0; d < digits; ++d) n *= 10;
    return *plan_with(settings(digits, stereo), static_cast<std::uint32_t>(n), n, 1);
}

ToneRecord tone_record(const FramePlan& plan, std::uint64_t channel, std::uint32_t slot,
                       std::uint32_t payload) {
    // The tone index is slot × payload_count + payload. In the two-digit plan the expected bins
    // below show payload_count is 10, so slot 1 with payload 3 lands on bin 13. The chunk field
    // stays 0 because synthesis here is only checked by bin.
    return {channel, slot, 0, payload, slot * plan.table.payload_count + payload};
}

// One channel of interleaved samples through a forward transform made by FFTW directly.
std::vector<std::complex<double>> spectrum(const std::vector<float>& samples, std::size_t n,
                                           std::size_t channels, std::size_t channel) {
    std::vector<std::complex<double>> values(n);
    for (std::size_t k = 0; k < n; ++k) values[k] = samples[k * channels + channel];
    // std::complex<double> has the layout of two doubles, as fftw_complex does, so the vector is
    // transformed in place.
    auto* data = reinterpret_cast<fftw_complex*>(values.data());
    // FFTW_ESTIMATE plans without trial runs, so the copied samples are not overwritten before
    // fftw_execute. The forward result is unnormalised, which is why the checks divide bins by n.
    fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    return values;
}

std::vector<float> synthesize(const FramePlan& plan, const ToneFrame& records) {
    // A fresh inverse plan and buffer per call give one frame of interleaved samples, n × channels
    // long. Tests compare these frames with what encode_frames places.
    const RealFftPlan transform(plan.n, FftDirection::Inverse);
    RealBuffer buffer(plan.n);
    std::vector<float> out(plan.n * plan.channels());
    synthesize_frame(plan, transform, buffer, records, out);
    return out;
}

TEST(EncodeFrames, RefusesMoreSamplesThanFitBeforeAnyWork) {
    // Mono at one second a frame first passes the limit at 1074 frames. Stereo doubles the samples
    // of each frame, so 537 frames pass it as well.
    const struct {
        Settings settings;
        std::size_t frames;
        const char* text;
    } cases[] = {
        {settings(5, false), 1074,
         "this message needs 1074 frames (1074 s of audio), which is more than fits in memory; "
         "use a shorter message or shorter frames"},
        {settings(5, true), 537,
         "this message needs 537 frames (537 s of audio), which is more than fits in memory; use "
         "a shorter message or shorter frames"},
        // Two seconds a frame: the seconds are not the frame count.
        {settings(5, false, 1.5), 537,
         "this message needs 537 frames (1074 s of audio), which is more than fits in memory; "
         "use a shorter message or shorter frames"},
    };
    for (const auto& c : cases) {
        const FramePlan plan = *plan_for_settings(c.settings);
        ProgressCounter progress{0};
        // Only the frame count matters for the refusal, so the frames are empty. Progress must
        // stay 0 because the size is checked before any frame is synthesized.
        const Result<SampleList> result =
            encode_frames(plan, std::vector<ToneFrame>(c.frames), progress);
        ASSERT_FALSE(result.ok()) << c.frames;
        EXPECT_EQ(result.error(), c.text);
        EXPECT_EQ(progress.load(), 0u);
    }
    // One frame fewer is below the limit in each case.
    const FramePlan plan = *plan_for_settings(settings(5, false));
    // The boundary for the mono case: 1073 frames fit within kMaxEncodedSamples and 1074 do not.
    EXPECT_LE(1073 * plan.n * plan.channels(), kMaxEncodedSamples);
    EXPECT_GT(1074 * plan.n * plan.channels(), kMaxEncodedSamples);
}

TEST(EncodeFrames, HiAtTheDefaults) {
    const FramePlan plan = *plan_for_settings(Settings{});
    const FramedMessage framed = frame_message(plan, bytes_to_bits(std::string_view("Hi")));
    ProgressCounter progress{0};
    // At the defaults the two bytes fit in one frame, as the final progress of 1 shows, and that
    // frame is 250000 samples long.
    const Result<SampleList> samples = encode_frames(plan, framed.frames, progress);
    ASSERT_TRUE(samples.ok());
    ASSERT_EQ(samples->size(), 250000u);
    EXPECT_NEAR((*samples)[0], -0.058495, 1e-6);
    // At sample 0 every cosine starts at its own phase, so the sample is the sum of 0.09 ×
    // cos(phase) over the two tones sounding.
    EXPECT_NEAR((*samples)[0], 0.09 * std::cos(3.883222) + 0.09 * std::cos(1.483259), 1e-6);
    EXPECT_EQ(progress.load(), 1u);
}

TEST(SynthesizeFrame, EachToneOnItsBinPairWithItsSlotAndChannelPhase) {
    const FramePlan plan = small_plan(2, true);
    const std::size_t n = plan.n;
    // With one bin per step the tone index is the bin: slot 0 payload 2 gives bin 2, slot 1
    // payload 3 gives 13, and slot 9 payload 7 gives 97.
    const ToneFrame records = {
        tone_record(plan, 0, 0, 2), tone_record(plan, 0, 1, 3),
        tone_record(plan, 0, 9, 7), tone_record(plan, 1, 0, 4),
        tone_record(plan, 1, 1, 5), tone_record(plan, 2, 3, 3),  // no such channel: never written
    };
    const std::vector<float> samples = synthesize(plan, records);
    // Stereo output is interleaved, so two channels give 2n samples.
    ASSERT_EQ(samples.size(), 2 * n);

    const double full_turn = 2 * std::numbers::pi;
    const struct {
        std::size_t channel;
        std::size_t bin;
        double phase;
    } tones[] = {
        {0, 2, 3.883222},
        {0, 13, 1.483259},
        {0, 97, std::fmod(10 * 0.6180339887498949, 1.0) * full_turn},
        {1, 4, full_turn},
        {1, 15, 3.883222},
    };
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const auto bins = spectrum(samples, n, 2, ch);
        std::vector<bool> expected_tone(n, false);
        for (const auto& t : tones) {
            if (t.channel != ch) continue;
            // A real signal puts each tone on bin k and on its mirror n − k, so both are left out
            // of the silence check below.
            expected_tone[t.bin] = expected_tone[n - t.bin] = true;
            // Half the amplitude on each bin of the pair; floats limit the precision.
            EXPECT_NEAR(std::abs(bins[t.bin]) / n, 0.045, 1e-7) << "bin " << t.bin;
            const double phase = std::arg(bins[t.bin]);
            // std::remainder folds the difference into [−π, π], so an expected phase of a full
            // turn matches an arg near 0.
            EXPECT_NEAR(std::remainder(phase - t.phase, full_turn), 0.0, 1e-5) << "bin " << t.bin;
            // Conjugate symmetry of the pair confirms that the synthesized channel is real.
            EXPECT_NEAR(std::abs(bins[t.bin] - std::conj(bins[n - t.bin])), 0.0, 1e-6);
        }
        // Every other bin stays near zero, so the record for channel 2 leaked into neither
        // channel.
        for (std::size_t k = 0; k < n; ++k) {
            if (!expected_tone[k]) {
                EXPECT_NEAR(std::abs(bins[k]), 0.0, 1e-5) << ch << " " << k;
            }
        }
    }
}

TEST(SynthesizeFrame, ToneZeroIsTheWholeAmplitudeAsAConstant) {
    const FramePlan plan = small_plan(2, false);
    const ToneFrame with_zero = {tone_record(plan, 0, 0, 0), tone_record(plan, 0, 5, 7)};
    const ToneFrame without_zero = {tone_record(plan, 0, 5, 7)};
    const std::vector<float> a = synthesize(plan, with_zero);
    const std::vector<float> b = synthesize(plan, without_zero);
    // Removing tone 0 lowers every sample by 0.09, so tone 0 is a constant with no mirror bin and
    // keeps the whole amplitude. Bin 57 (slot 5, payload 7) still carries the usual half, 0.045.
    for (std::size_t k = 0; k < plan.n; ++k) EXPECT_NEAR(a[k] - b[k], 0.09, 1e-7) << k;
    const auto bins = spectrum(a, plan.n, 1, 0);
    EXPECT_NEAR(bins[0].real() / plan.n, 0.09, 1e-7);
    EXPECT_NEAR(std::abs(bins[57]) / plan.n, 0.045, 1e-7);
}

TEST(SynthesizeFrame, AChannelWithoutRecordsIsSilent) {
    const FramePlan plan = small_plan(2, true);
    const std::vector<float> samples = synthesize(plan, {tone_record(plan, 0, 3, 1)});
    bool left_sounds = false;
    for (std::size_t k = 0; k < plan.n; ++k) {
        // Odd indices hold the second channel, which has no record and must be exact zeros, not
        // merely small values.
        EXPECT_EQ(samples[2 * k + 1], 0.0f) << k;
        left_sounds = left_sounds || samples[2 * k] != 0.0f;
    }
    EXPECT_TRUE(left_sounds);
}

TEST(EncodeFrames, FramesFollowEachOtherInOrder) {
    const FramePlan plan = small_plan(3, true);
    const std::vector<ToneFrame> frames = {
        {tone_record(plan, 0, 0, 10), tone_record(plan, 1, 9, 63)},
        {tone_record(plan, 0, 4, 0)},
        {tone_record(plan, 1, 2, 33), tone_record(plan, 0, 0, 0)},
    };
    // Progress starts at 2 and must end at 5: encode_frames adds one step per frame to the
    // existing count.
    ProgressCounter progress{2};
    const Result<SampleList> samples = encode_frames(plan, frames, progress);
    ASSERT_TRUE(samples.ok());
    // q is the sample count of one stereo frame. Frame f must occupy [f × q, (f + 1) × q) and
    // match that frame synthesized alone, bit for bit.
    const std::size_t q = plan.n * 2;
    ASSERT_EQ(samples->size(), frames.size() * q);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const std::vector<float> alone = synthesize(plan, frames[f]);
        const std::vector<float> placed(samples->begin() + f * q, samples->begin() + (f + 1) * q);
        EXPECT_EQ(placed, alone) << "frame " << f;
    }
    EXPECT_EQ(progress.load(), 5u);
}

TEST(EncodeFrames, NoFramesGiveNoSamples) {
    ProgressCounter progress{0};
    // An empty frame list succeeds with no samples and no progress; it is not treated as an error.
    const Result<SampleList> samples = encode_frames(*plan_for_settings(Settings{}), {}, progress);
    ASSERT_TRUE(samples.ok());
    EXPECT_TRUE(samples->empty());
    EXPECT_EQ(progress.load(), 0u);
}

}  // namespace
}  // namespace chirpex
