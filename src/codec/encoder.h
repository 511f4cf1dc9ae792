// Encoding: each frame's tones written into their transform bins and turned into samples by an
// inverse transform, the frames spread over worker threads, each written straight into its place
// in the result.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fft.h"
#include "framing.h"
#include "plan.h"
#include "result.h"
#include "workers.h"

namespace chirpex {

// The most 32-bit samples one encoding may produce, all channels counted (1 GiB).
inline constexpr std::uint64_t kMaxEncodedSamples = 268435456;

// The interleaved samples of all frames, frame 0 first; fails before any work when they would
// exceed kMaxEncodedSamples.
Result<std::vector<float>> encode_frames(const FramePlan& plan,
                                         const std::vector<ToneFrame>& frames,
                                         ProgressCounter& progress);

// Writes one frame's n x channels interleaved samples to `out` (exactly that long).
// `transform` is the plan's inverse transform.
void synthesize_frame(const FramePlan& plan, const FftPlan& transform, WorkerBuffers& buffers,
                      const ToneFrame& records, std::span<float> out);

}  // namespace chirpex
