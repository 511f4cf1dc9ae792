// SPDX-License-Identifier: GPL-2.0-or-later
// The window's background jobs: the message input's bits, the checks before a job starts, and
// the encode and decode jobs that run on a detached thread and report over a one-shot channel.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "codec/bits.h"
#include "codec/fault.h"
#include "codec/large_memory.h"
#include "codec/out_of_memory.h"
#include "codec/plan.h"
#include "codec/settings.h"
#include "codec/workers.h"
#include "gui/toolkit/toolkit_context.h"
#include "gui/window_state.h"

namespace chirpex {

// Replaces `input_bits` from the current input kind and its input; `status` is left alone.
void recompute_input_bits(WindowState& state);

// Checks the settings and the input bits, then starts an encode job. A failure goes to
// `status`; input bits in error change nothing.
void start_encoding(WindowState& state);

// Reads the WAV, takes its plan from its own header or else from the settings, checks its format
// against the plan, then starts a decode job. A failure goes to `status`.
void start_decoding(WindowState& state, std::string source, std::shared_ptr<const ByteList> wav);

// What an encode job owns; nothing in it refers to the window's state.
struct EncodeJob {
    std::promise<WorkerMessage> sender{};
    FramePlan plan;
    BitList bits;
    std::shared_ptr<ProgressCounter> progress;
    std::shared_ptr<ToolkitContext> context;
    MessageKind kind = MessageKind::Text;
};

// What a decode job owns.
struct DecodeJob {
    std::promise<WorkerMessage> sender{};
    FramePlan plan;
    SampleList samples;
    std::string source;
    std::shared_ptr<ProgressCounter> progress;
    std::shared_ptr<ToolkitContext> context;
    MessageKind view_kind = MessageKind::Text;
};

void encode_job(EncodeJob job);
void decode_job(DecodeJob job);

// The frames that decode_samples analyses in `sample_count` interleaved samples, at least 1.
std::uint64_t decoded_frame_count(const FramePlan& plan, std::uint64_t sample_count);

// The window's update loop takes a job's outcome without waiting.
enum class Poll { Nothing, Closed, Message };
struct Polled {
    Poll poll = Poll::Nothing;
    std::optional<WorkerMessage> message;  // set only for Poll::Message
};
Polled poll_worker(Worker& worker);

// What a job or a job start that ran out of memory shows.
inline constexpr const char* kOutOfMemoryText = "out of memory";

// What a job or a job start shows when the platform refused it a thread. The threads of a job
// that had started are joined by the codec before it gives up, so the window can go on.
inline constexpr const char* kThreadRefusedText = "could not start a thread";

// Runs a job's codec work on the calling thread, sends what it produced and then asks for a
// repaint. Exhausted memory and refused worker threads are sent as failures; an internal fault ends
// the job without a message, which the window reports as a closed channel. Nothing escapes: this is
// the whole body of a detached thread. Memory that runs out inside the transform's or the big
// numbers' library fails the job too, on its own thread and its workers', instead of ending the
// window.
template <class Work>
void run_job(std::promise<WorkerMessage> sender, const std::shared_ptr<ToolkitContext>& context,
             Work&& work) {
    const OutOfMemoryThrown mode;
    std::optional<WorkerMessage> message;
    try {
        message.emplace(std::forward<Work>(work)());
    } catch (const std::bad_alloc&) {
        message.emplace(Failed{kOutOfMemoryText});
    } catch (const std::system_error&) {
        // The only system errors the codec raises are refused thread starts.
        message.emplace(Failed{kThreadRefusedText});
    } catch (...) {
        // Internal faults: the promise dies unset below.
    }
    if (message) {
        // A receiver that is gone leaves the value in a state nobody reads: it is dropped.
        sender.set_value(std::move(*message));
        message.reset();
    }
    { std::promise<WorkerMessage> released = std::move(sender); }
    try {
        if (context && context->request_repaint) context->request_repaint();
    } catch (...) {
    }
}

// Starts `body` on a detached thread.
struct DetachedStart {
    template <class Body>
    void operator()(Body&& body) const {
        std::thread(std::forward<Body>(body)).detach();
    }
};

// False when the platform refused the thread; the body is then dropped unrun.
template <class Body, class Start = DetachedStart>
bool start_job_thread(Body&& body, const Start& start = {}) {
    try {
        start(std::forward<Body>(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace chirpex
