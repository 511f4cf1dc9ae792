// SPDX-License-Identifier: GPL-2.0-or-later
#include "encoder.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "fault.h"
#include "header.h"
#include "text.h"

namespace chirpex {

namespace {

// Multiples of 1 / phi (phi the golden ratio) taken modulo 1 spread over a turn more evenly than
// those of any other step, so the ten slots' phases never bunch; the channel offset, 1 - 1 / phi,
// starts the second channel's phases one slot back on the same spread.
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

std::string too_long_text(const FramePlan& plan, std::uint64_t frames) {
    const double seconds =
        (static_cast<double>(plan.n) / static_cast<double>(plan.sr)) * static_cast<double>(frames);
    return "this message needs " + std::to_string(frames) + " frames (" + format_fixed(seconds, 0) +
           " s of audio), which is more than fits in memory; use a shorter message or shorter "
           "frames";
}

// Frames that each worker may have made ahead of the writer: enough that none waits for
// another's slow frame, few enough that the held data stays a small part of the file.
constexpr std::size_t kFramesAheadPerWorker = 3;

using PcmList = std::vector<std::uint8_t, LargeAllocator<std::uint8_t>>;

// Frame i's 16-bit data goes to slot i % slots once frame i - slots has been handed on, so that
// a worker that runs ahead waits for the writer, and the writer for the frame it needs next.
struct FrameWindow {
    std::mutex mutex;
    std::condition_variable made;  // the writer waits on it
    // Worker k waits on element k: a handed-on frame frees a slot for one worker only, and only
    // that one is woken.
    std::vector<std::condition_variable> freed;
    std::vector<bool> ready;
    std::size_t next = 0;      // the frames handed on
    std::size_t prepared = 0;  // the workers whose buffers are made
    bool stopped = false;

    FrameWindow(std::size_t workers, std::size_t slots) : freed(workers), ready(slots, false) {}

    void stop() {
        {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
        made.notify_all();
        for (std::condition_variable& one : freed) one.notify_all();
    }

    // A worker's buffers are made; the last of them may be what the writer waits for.
    void prepare(std::size_t workers) {
        bool all = false;
        {
            const std::lock_guard lock(mutex);
            all = ++prepared == workers;
        }
        if (all) made.notify_one();
    }

    // Worker k's wait until frame i has a slot; false when the run is stopped.
    bool wait_for_slot(std::size_t k, std::size_t i) {
        std::unique_lock lock(mutex);
        freed[k].wait(lock, [&] { return stopped || i < next + ready.size(); });
        return !stopped;
    }

    void mark_made(std::size_t i) {
        bool awaited = false;
        {
            const std::lock_guard lock(mutex);
            ready[i % ready.size()] = true;
            awaited = i == next;
        }
        if (awaited) made.notify_one();
    }

    // The writer's wait until frame i is made and, before the first, every worker's buffers;
    // false when the run is stopped.
    bool wait_for_frame(std::size_t i, std::size_t workers) {
        std::unique_lock lock(mutex);
        made.wait(lock,
                  [&] { return stopped || (ready[i % ready.size()] && prepared == workers); });
        return !stopped;
    }

    // Frame i has been handed on: its slot goes to frame i + slots, of worker (i + slots) % W.
    void hand_on(std::size_t i, std::size_t frames) {
        {
            const std::lock_guard lock(mutex);
            ready[i % ready.size()] = false;
            ++next;
        }
        const std::size_t freed_for = i + ready.size();
        if (freed_for < frames) freed[freed_for % freed.size()].notify_one();
    }
};

// Channel `ch` of a frame's tones into `buffer`'s values.
void synthesize_channel(const FramePlan& plan, const RealFftPlan& transform, RealBuffer& buffer,
                        const ToneFrame& records, std::uint64_t ch) {
    // Each tone's bin and its conjugate mirror n - bin: the real transform takes only the
    // first, and the plan keeps every bin below n / 2.
    const std::uint64_t n = plan.n;
    Complex* bins = buffer.spectrum();
    std::fill_n(bins, buffer.spectrum_size(), Complex(0.0, 0.0));
    for (const ToneRecord& record : records) {
        if (record.channel != ch) continue;
        const std::uint64_t bin = plan.m * record.tone;
        if (bin == 0) {
            bins[0] = Complex(plan.amplitude, 0.0);
            continue;
        }
        if (bin >= (n + 1) / 2) throw InternalFault("a tone lies outside the frame's transform");
        const double phi = tone_phase(record.slot, ch);
        const double half = plan.amplitude * 0.5;
        bins[bin] = Complex(half * std::cos(phi), half * std::sin(phi));
    }
    transform.run(buffer);
}

}  // namespace

void synthesize_frame(const FramePlan& plan, const RealFftPlan& transform, RealBuffer& buffer,
                      const ToneFrame& records, std::span<float> out) {
    const std::uint64_t n = plan.n;
    const std::uint64_t channels = plan.channels();
    if (out.size() != n * channels) throw InternalFault("frame output of the wrong length");
    for (std::uint64_t ch = 0; ch < channels; ++ch) {
        synthesize_channel(plan, transform, buffer, records, ch);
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
    return frames * tones_per_frame(plan) * plan.table.chunk_bits - 1;
}

Status check_frame_count(const FramePlan& plan, std::uint64_t frames) {
    const std::uint64_t frame_samples = plan.n * plan.channels();
    if (frame_samples != 0 && frames > kMaxEncodedSamples / frame_samples) {
        return Error{too_long_text(plan, frames)};
    }
    return {};
}

Result<SampleList> encode_frames(const FramePlan& plan, const std::vector<ToneFrame>& frames,
                                 ProgressCounter& progress) {
    if (Status fits = check_frame_count(plan, frames.size()); !fits) {
        return std::move(fits).take_error();
    }
    const std::uint64_t frame_samples = plan.n * plan.channels();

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

Result<std::uint64_t> stream_encoded_wav(const FramePlan& plan,
                                         const std::vector<ToneFrame>& frames,
                                         std::string_view kind, ProgressCounter& progress,
                                         const WavSink& sink) {
    return stream_encoded_wav(plan, frames, kind, progress, sink, worker_count(frames.size()),
                              StartThread{});
}

Result<std::uint64_t> stream_encoded_wav(const FramePlan& plan,
                                         const std::vector<ToneFrame>& frames,
                                         std::string_view kind, ProgressCounter& progress,
                                         const WavSink& sink, std::size_t workers,
                                         const WorkerStart& start) {
    if (Status fits = check_frame_count(plan, frames.size()); !fits) {
        return std::move(fits).take_error();
    }
    const std::uint64_t frame_samples = plan.n * plan.channels();
    const std::size_t count = frames.size();
    const std::uint64_t sample_count = count * frame_samples;
    Result<ByteList> head = write_wav_head(plan.sr, static_cast<std::uint16_t>(plan.channels()),
                                           sample_count, header_text(plan, kind));
    if (!head) return std::move(head).take_error();
    const std::uint64_t file_size = head->size() + 2 * sample_count;
    // A file that cannot be made costs no planning and no thread.
    if (sink.open) {
        if (Status opened = sink.open(); !opened) return std::move(opened).take_error();
    }
    if (count == 0) {
        if (Status given = sink.write(*head); !given) return std::move(given).take_error();
        return file_size;
    }

    const RealFftPlan transform(plan.n, FftDirection::Inverse);
    workers = std::max<std::size_t>(workers, 1);
    const std::size_t slots = std::min(count, workers * kFramesAheadPerWorker);
    const auto frame_bytes = static_cast<std::size_t>(2 * frame_samples);
    PcmList pcm(slots * frame_bytes);
    FrameWindow window(workers, slots);

    const auto body = [&](std::size_t k) {
        RealBuffer buffer(static_cast<std::size_t>(plan.n));
        window.prepare(workers);
        for_each_frame_of_worker(k, count, workers, [&](std::size_t i) {
            if (!window.wait_for_slot(k, i)) return false;
            // Each channel goes into the frame's bytes straight from the transform, so that no
            // list of the frame's samples is held between them.
            std::uint8_t* out = pcm.data() + (i % slots) * frame_bytes;
            for (std::uint64_t ch = 0; ch < plan.channels(); ++ch) {
                synthesize_channel(plan, transform, buffer, frames[i], ch);
                pcm16_from_values(
                    std::span<const double>(buffer.reals(), static_cast<std::size_t>(plan.n)),
                    static_cast<std::size_t>(plan.channels()), out + 2 * ch);
            }
            progress.fetch_add(1, std::memory_order_relaxed);
            window.mark_made(i);
            return true;
        });
    };
    // The writer, on the calling thread. The head waits with the first frame until everything
    // that can fail before it has passed, so that a failed start writes nothing at all.
    Status status;
    const auto write_frames = [&] {
        for (std::size_t i = 0; i < count && status; ++i) {
            if (!window.wait_for_frame(i, workers)) break;
            if (i == 0) status = sink.write(*head);
            if (status) {
                status = sink.write(std::span<const std::uint8_t>(
                    pcm.data() + (i % slots) * frame_bytes, frame_bytes));
            }
            window.hand_on(i, count);
        }
        window.stop();
    };
    WorkerRunHooks hooks;
    hooks.meanwhile = write_frames;
    hooks.stop = [&] { window.stop(); };
    run_frame_workers(workers, body, hooks, start);
    if (!status) return std::move(status).take_error();
    return file_size;
}

}  // namespace chirpex
