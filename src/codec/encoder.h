// Encoding: each frame's tones written into their transform bins and turned into samples by an
// inverse real transform (the tones are real sines, so half the spectrum fixes them), the frames
// spread over worker threads, each written straight into its place in the result.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fft.h"
#include "framing.h"
#include "large_memory.h"
#include "plan.h"
#include "result.h"
#include "workers.h"

namespace chirpex {

// The most 32-bit samples one encoding may produce, all channels counted (1 GiB).
inline constexpr std::uint64_t kMaxEncodedSamples = 268435456;

// The most message bits that one encoding under `plan` can carry: every chunk of the most
// frames that kMaxEncodedSamples allows, less the end marker.
std::uint64_t max_message_bits(const FramePlan& plan);

// The interleaved samples of all frames, frame 0 first; fails before any work when they would
// exceed kMaxEncodedSamples.
Result<SampleList> encode_frames(const FramePlan& plan, const std::vector<ToneFrame>& frames,
                                 ProgressCounter& progress);

// Writes one frame's n x channels interleaved samples to `out` (exactly that long).
// `transform` is the plan's inverse transform, `buffer` the worker's own of length n.
void synthesize_frame(const FramePlan& plan, const RealFftPlan& transform, RealBuffer& buffer,
                      const ToneFrame& records, std::span<float> out);

}  // namespace chirpex
