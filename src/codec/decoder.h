// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding: each whole frame analysed by a forward real transform on worker threads, the loudest
// payload of every slot taken, presence judged against the loudest tone of the recording, and
// the chunks up to the first silent slot turned back into the message bits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bits.h"
#include "fft.h"
#include "plan.h"
#include "result.h"
#include "workers.h"

namespace chirpex {

// A clean tone reads 1.0 and a slot with no tone of its own reads only the leakage of the
// others, far below; 0.3 lies between with room for noise and the 16-bit rounding on both sides.
inline constexpr double kPresenceThreshold = 0.3;
// The encoder's tones read near 1.0 in the loudest slot; a file whose loudest reads under a
// twentieth of that carries none of them, and dividing by it would make noise look like tones.
inline constexpr double kSilenceThreshold = 0.05;

// The loudest payload of one slot of one channel of a frame.
struct SlotDetection {
    std::uint64_t channel = 0;
    std::uint32_t slot = 0;
    std::uint32_t payload = 0;
    double magnitude = -1.0;  // normalised; -1 when no magnitude of the slot was a number

    bool operator==(const SlotDetection&) const = default;
};

struct ToneReport {
    std::uint64_t channel = 0;
    double level = 0.0;  // magnitude relative to the loudest of the recording
    std::uint32_t slot = 0;
    std::uint32_t payload = 0;
    std::uint32_t tone = 0;
    bool present = false;

    bool operator==(const ToneReport&) const = default;
};

struct DecodeReport {
    std::vector<std::vector<ToneReport>> frames;
    std::vector<std::uint32_t> chunks;
    BitList raw_bits;
    Result<BitList> message = BitList{};
    std::vector<std::string> warnings;
};

// `samples` holds the plan's channels interleaved. Fails when there is not one whole frame or
// no tone loud enough; a missing end marker is reported inside the report.
Result<DecodeReport> decode_samples(const FramePlan& plan, std::span<const float> samples,
                                    ProgressCounter& progress);

// One worker's way to a recording's interleaved samples, a frame at a time: a recording that
// stays in its file is then never held whole, nor converted whole.
class FrameSamples {
  public:
    virtual ~FrameSamples() = default;
    // Makes the `count` samples from sample `first` on available to widen; fails with an error
    // text when they cannot be had.
    virtual Status load(std::uint64_t first, std::size_t count) = 0;
    // out[k] = loaded sample offset + k x stride as a 64-bit float, for k below count.
    virtual void widen(std::size_t offset, std::size_t stride, std::size_t count,
                       double* out) const = 0;
};

// Makes the FrameSamples of one worker, on that worker's thread.
using FrameSamplesSource = std::function<std::unique_ptr<FrameSamples>()>;

// decode_samples over `sample_count` interleaved samples that `source` gives. A failed load
// fails the decoding with its text (that of the earliest frame when several fail).
Result<DecodeReport> decode_recording(const FramePlan& plan, std::uint64_t sample_count,
                                      const FrameSamplesSource& source, ProgressCounter& progress);

// Of the bins m x (first_tone + v) of `spectrum` for v = 0 to last_payload, the payload v whose
// magnitude (modulus / divisor, halved on bin 0) is greatest, with that magnitude: the lowest
// payload wins ties and a magnitude that is not a number never wins (payload 0 and magnitude -1
// when none is a number).
SlotDetection loudest_payload(const Complex* spectrum, std::uint64_t m, std::uint32_t first_tone,
                              std::uint32_t last_payload, double divisor, std::uint64_t channel,
                              std::uint32_t slot);

// The 10 x channels detections of frame `frame`. `transform` is the plan's forward transform,
// `buffer` the worker's own of length n.
std::vector<SlotDetection> analyze_frame(const FramePlan& plan, const RealFftPlan& transform,
                                         RealBuffer& buffer, std::span<const float> samples,
                                         std::size_t frame);

}  // namespace chirpex
