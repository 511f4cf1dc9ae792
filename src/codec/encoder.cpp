#include "encoder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fault.h"
#include "text.h"

namespace chirpex {

namespace {

constexpr double kPhaseStepPerSlot = 0.6180339887498949;
constexpr double kPhaseOffsetPerChannel = 0.38196601125;
constexpr double kFullTurn = 6.283185307179586;
constexpr std::uint64_t kSlotsPerChannel = 10;

// Start phase of a tone: fixed by its slot and channel so that the tones of a frame do not all
// peak together.
double tone_phase(std::uint32_t slot, std::uint64_t channel) {
    const double x = (static_cast<double>(slot) + 1.0) * kPhaseStepPerSlot +
                     static_cast<double>(channel) * kPhaseOffsetPerChannel;
    return (x - std::trunc(x)) * kFullTurn;
}

std::string too_long_text(const FramePlan& plan, std::size_t frames) {
    const double seconds =
        (static_cast<double>(plan.n) / static_cast<double>(plan.sr)) * static_cast<double>(frames);
    return "this message needs " + std::to_string(frames) + " frames (" + format_fixed(seconds, 0) +
           " s of audio), which is more than fits in memory; use a shorter message or shorter "
           "frames";
}

}  // namespace

void synthesize_frame(const FramePlan& plan, const RealFftPlan& transform, RealBuffer& buffer,
                      const ToneFrame& records, std::span<float> out) {
    const std::uint64_t n = plan.n;
    const std::uint64_t channels = plan.channels();
    if (out.size() != n * channels) throw InternalFault("frame output of the wrong length");
    // Each tone's bin and its conjugate mirror n - bin: the real transform takes only the
    // first, and the plan keeps every bin below n / 2.
    for (std::uint64_t ch = 0; ch < channels; ++ch) {
        Complex* bins = buffer.spectrum();
        std::fill_n(bins, buffer.spectrum_size(), Complex(0.0, 0.0));
        for (const ToneRecord& record : records) {
            if (record.channel != ch) continue;
            const std::uint64_t bin = plan.m * record.tone;
            if (bin == 0) {
                bins[0] = Complex(plan.amplitude, 0.0);
                continue;
            }
            if (bin >= (n + 1) / 2)
                throw InternalFault("a tone lies outside the frame's transform");
            const double phi = tone_phase(record.slot, ch);
            const double half = plan.amplitude * 0.5;
            bins[bin] = Complex(half * std::cos(phi), half * std::sin(phi));
        }
        transform.run(buffer);
        const double* values = buffer.reals();
        float* samples = out.data();
        if (channels == 1) {
            for (std::uint64_t k = 0; k < n; ++k) samples[k] = static_cast<float>(values[k]);
        } else {
            for (std::uint64_t k = 0; k < n; ++k) {
                samples[k * channels + ch] = static_cast<float>(values[k]);
            }
        }
    }
}

std::uint64_t max_message_bits(const FramePlan& plan) {
    const std::uint64_t frames = kMaxEncodedSamples / (plan.n * plan.channels());
    return frames * kSlotsPerChannel * plan.channels() * plan.table.chunk_bits - 1;
}

Result<SampleList> encode_frames(const FramePlan& plan, const std::vector<ToneFrame>& frames,
                                 ProgressCounter& progress) {
    const std::uint64_t frame_samples = plan.n * plan.channels();
    if (frame_samples != 0 && frames.size() > kMaxEncodedSamples / frame_samples) {
        return Error{too_long_text(plan, frames.size())};
    }

    const RealFftPlan transform(plan.n, FftDirection::Inverse);
    // Every frame is written straight into its place in the one result list: the peak stays at
    // the size of the result, no frame is copied a second time, and the list's pages are first
    // touched by the workers that fill them.
    SampleList samples(frames.size() * frame_samples);
    const auto make_buffers = [&] { return RealBuffer(static_cast<std::size_t>(plan.n)); };
    const auto encode_worker = [&](RealBuffer& buffer, std::size_t i) {
        const std::span<float> out(samples.data() + i * frame_samples, frame_samples);
        synthesize_frame(plan, transform, buffer, frames[i], out);
        return out;
    };
    parallel_frames(frames.size(), worker_count(frames.size()), make_buffers, encode_worker,
                    progress);
    return samples;
}

}  // namespace chirpex
