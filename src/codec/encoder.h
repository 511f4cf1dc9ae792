// SPDX-License-Identifier: GPL-2.0-or-later
// Encoding: each frame's tones written into their transform bins and turned into samples by an
// inverse real transform (the tones are real sines, so half the spectrum fixes them), the frames
// spread over worker threads, each written straight into its place in the result or, when only
// the file is wanted, turned into the file's 16-bit data and handed on in frame order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "fft.h"
#include "framing.h"
#include "large_memory.h"
#include "plan.h"
#include "result.h"
#include "wav.h"
#include "workers.h"

namespace chirpex {

// The most 32-bit samples one encoding may produce, all channels counted (1 GiB).
inline constexpr std::uint64_t kMaxEncodedSamples = 268435456;

// The most message bits that one encoding under `plan` can carry: every chunk of the most
// frames that kMaxEncodedSamples allows, less the end marker.
std::uint64_t max_message_bits(const FramePlan& plan);

// The encoder's refusal of a run of `frames` frames, whose samples would exceed
// kMaxEncodedSamples; nothing when they fit.
Status check_frame_count(const FramePlan& plan, std::uint64_t frames);

// The interleaved samples of all frames, frame 0 first; fails before any work when they would
// exceed kMaxEncodedSamples.
Result<SampleList> encode_frames(const FramePlan& plan, const std::vector<ToneFrame>& frames,
                                 ProgressCounter& progress);

// Starts one worker thread (see StartThread).
using WorkerStart = std::function<std::jthread(std::function<void()>)>;

// Where stream_encoded_wav's file goes. `open`, when given, is called once the run is known to
// fit, before anything is planned or started, so that a file that cannot be made costs no work
// and its errors come before any of the run's. `write` takes the file's bytes in order; it is
// first called only once every step that can fail before the first frame (the plan, every
// worker and its buffers, the first frame itself) has passed, and then with the head and that
// frame, so that a run that fails before it leaves what the file replaces untouched.
struct WavSink {
    std::function<Status()> open;
    ByteSink write;
};

// The file that stream_wav_with_header makes of encode_frames' samples, handed to `sink` in
// frame order while the frames are synthesised on worker_count(frames) threads, with only a
// few frames per worker held at a time (a caller that needs only the file then never has the
// whole run's samples in memory, nor pays for first touching them). The transform is planned
// on the calling thread before any worker starts, and the calling thread writes. Fails as those
// two do, or with the sink's error; a failed worker fails it as parallel_frames does. Every
// worker has ended when it returns.
Result<std::uint64_t> stream_encoded_wav(const FramePlan& plan,
                                         const std::vector<ToneFrame>& frames,
                                         std::string_view kind, ProgressCounter& progress,
                                         const WavSink& sink);
// The same on `workers` threads, each started through `start`.
Result<std::uint64_t> stream_encoded_wav(const FramePlan& plan,
                                         const std::vector<ToneFrame>& frames,
                                         std::string_view kind, ProgressCounter& progress,
                                         const WavSink& sink, std::size_t workers,
                                         const WorkerStart& start);

// Writes one frame's n x channels interleaved samples to `out` (exactly that long).
// `transform` is the plan's inverse transform, `buffer` the worker's own of length n.
void synthesize_frame(const FramePlan& plan, const RealFftPlan& transform, RealBuffer& buffer,
                      const ToneFrame& records, std::span<float> out);

}  // namespace chirpex
