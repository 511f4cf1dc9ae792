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

void synthesize_frame(const FramePlan& plan, const FftPlan& transform, WorkerBuffers& buffers,
                      const ToneFrame& records, std::span<float> out) {
    const std::uint64_t n = plan.n;
    const std::uint64_t channels = plan.channels();
    if (out.size() != n * channels) throw InternalFault("frame output of the wrong length");
    ComplexBuffer& buffer = buffers.buffer;
    for (std::uint64_t ch = 0; ch < channels; ++ch) {
        std::fill_n(buffer.data(), buffer.size(), Complex(0.0, 0.0));
        for (const ToneRecord& record : records) {
            if (record.channel != ch) continue;
            const std::uint64_t bin = plan.m * record.tone;
            if (bin == 0) {
                buffer[0] = Complex(plan.amplitude, 0.0);
                continue;
            }
            if (bin >= n) throw InternalFault("a tone lies outside the frame's transform");
            const double phi = tone_phase(record.slot, ch);
            const double half = plan.amplitude * 0.5;
            buffer[bin] = Complex(half * std::cos(phi), half * std::sin(phi));
            buffer[n - bin] = Complex(half * std::cos(phi), -(half * std::sin(phi)));
        }
        transform.run(buffer, buffers.scratch);
        const Complex* values = buffer.data();
        float* samples = out.data();
        for (std::uint64_t k = 0; k < n; ++k) {
            samples[k * channels + ch] = static_cast<float>(values[k].real());
        }
    }
}

Result<std::vector<float>> encode_frames(const FramePlan& plan,
                                         const std::vector<ToneFrame>& frames,
                                         ProgressCounter& progress) {
    const std::uint64_t frame_samples = plan.n * plan.channels();
    if (frame_samples != 0 && frames.size() > kMaxEncodedSamples / frame_samples) {
        return Error{too_long_text(plan, frames.size())};
    }

    const FftPlan transform(plan.n, FftDirection::Inverse);
    // Every frame is written straight into its place in the one result list: the peak stays at
    // the size of the result, and no frame is copied a second time.
    std::vector<float> samples(frames.size() * frame_samples);
    const auto make_buffers = [&] { return worker_buffers(transform, plan.n); };
    const auto encode_worker = [&](WorkerBuffers& buffers, std::size_t i) {
        const std::span<float> out(samples.data() + i * frame_samples, frame_samples);
        synthesize_frame(plan, transform, buffers, frames[i], out);
        return out;
    };
    parallel_frames(frames.size(), worker_count(frames.size()), make_buffers, encode_worker,
                    progress);
    return samples;
}

}  // namespace chirpex
