// SPDX-License-Identifier: GPL-2.0-or-later
// Frame workers: the frames of one run spread over scoped threads, worker k taking frames k,
// k + W, k + 2W, ..., the results handed back in frame order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "fault.h"
#include "out_of_memory.h"

namespace chirpex {

// Finished frames of a run; workers only add to it.
using ProgressCounter = std::atomic<std::uint64_t>;

// W = min(max(frames, 1), max(P - 1, 1)) with P the processor count, a count of 0 taken as 1.
std::size_t worker_count(std::size_t frames);
std::size_t worker_count(std::size_t frames, unsigned processors);

// A worker's (frame index, frame result) pairs, in ascending frame index.
template <class R>
using IndexedResults = std::vector<std::pair<std::size_t, R>>;

// Starts one worker thread; throws std::system_error when the platform refuses it. The worker
// takes the starter's way with exhausted memory inside the libraries (out_of_memory.h), so a
// run that may fail alone fails alone on every one of its threads.
struct StartThread {
    template <class F>
    std::jthread operator()(F&& body) const {
        return std::jthread(
            [thrown = out_of_memory_thrown_here(), body = std::forward<F>(body)]() mutable {
                const OutOfMemoryThrown mode(thrown);
                body();
            });
    }
};

// The results of every slot in slot order; an empty slot is a broken split.
template <class R>
std::vector<R> collect_frame_results(std::vector<std::optional<R>> slots) {
    std::vector<R> results;
    results.reserve(slots.size());
    for (std::optional<R>& slot : slots) {
        if (!slot) throw InternalFault("every index is produced");
        results.push_back(std::move(*slot));
        slot.reset();
    }
    return results;
}

// How one worker of a run ended.
enum class WorkerEnd { Finished, OutOfMemory, Panicked };

// Fails the run when a worker failed: with the InternalFault "worker thread panicked" when any
// ended by a fault, else with std::bad_alloc when any ran out of memory. A broken invariant is
// named before exhausted memory: one is a fault of the program, the other a state of the machine.
void fail_for_worker_ends(const std::vector<WorkerEnd>& ends);

// What a run needs of its caller besides the workers' bodies; an empty member does nothing.
struct WorkerRunHooks {
    // Runs on the calling thread once every worker has started, before the first join: the
    // part of a run that uses the workers' results while they are still being made.
    std::function<void()> meanwhile;
    // Runs on the joining thread after worker k has been joined.
    std::function<void(std::size_t k)> joined;
    // Asks every worker to end soon; called when a worker fails, a start fails or `meanwhile`
    // throws, before any join, so that no worker waits on one that will never come. May be
    // called more than once and from any thread.
    std::function<void()> stop;
};

// Starts workers 0 to count - 1 in that order, body(k) running on worker k. When one cannot be
// started, stop() is called and those already running are waited for, and then the run fails:
// with ThreadStartFault when the platform refused the thread, else with the start's own
// exception (std::bad_alloc for the thread's state).
template <class Body, class Start = StartThread>
std::vector<std::jthread> spawn_frame_workers(std::size_t count, const Body& body,
                                              const Start& start = {},
                                              const std::function<void()>& stop = {}) {
    std::vector<std::jthread> handles;
    handles.reserve(count);
    const auto join_started = [&] {
        if (stop) stop();
        for (std::jthread& handle : handles) handle.join();
    };
    for (std::size_t k = 0; k < count; ++k) {
        try {
            handles.push_back(start([&body, k] { body(k); }));
        } catch (const std::system_error& refused) {
            join_started();
            throw ThreadStartFault(refused.code());
        } catch (...) {
            join_started();
            throw;
        }
    }
    return handles;
}

// Worker k's share of `frames` frames split over `step` workers: frames k, k + step, k + 2 step,
// ..., in that order, each given to frame(i) until it returns false.
template <class Frame>
void for_each_frame_of_worker(std::size_t k, std::size_t frames, std::size_t step,
                              const Frame& frame) {
    for (std::size_t i = k; i < frames; i += step) {
        if (!frame(i)) return;
    }
}

// The one way a run's workers live: body(k) on each of `workers` threads started in order
// through `start` (see spawn_frame_workers), hooks.meanwhile() on the calling thread, then every
// worker joined in start order, worker 0 first, hooks.joined(k) after each. A body that throws
// ends its worker as failed and stops the others. Every worker has ended when this returns or
// throws; then an exception of `meanwhile` goes on as it is, and a failed worker fails the run
// (fail_for_worker_ends).
template <class Body, class Start = StartThread>
void run_frame_workers(std::size_t workers, const Body& body, const WorkerRunHooks& hooks,
                       const Start& start = {}) {
    // Element k is written only by worker k and read only after it has been joined.
    std::vector<WorkerEnd> ends(workers, WorkerEnd::Finished);
    const auto guarded = [&](std::size_t k) {
        try {
            body(k);
            return;
        } catch (const std::bad_alloc&) {
            ends[k] = WorkerEnd::OutOfMemory;
        } catch (...) {
            ends[k] = WorkerEnd::Panicked;
        }
        if (hooks.stop) hooks.stop();
    };
    std::vector<std::jthread> handles = spawn_frame_workers(workers, guarded, start, hooks.stop);
    if (hooks.meanwhile) {
        try {
            hooks.meanwhile();
        } catch (...) {
            if (hooks.stop) hooks.stop();
            for (std::jthread& handle : handles) handle.join();
            throw;
        }
    }
    for (std::size_t k = 0; k < workers; ++k) {
        handles[k].join();
        if (hooks.joined) hooks.joined(k);
    }
    fail_for_worker_ends(ends);
}

// Worker k of `step`: its own buffers, then its frames (for_each_frame_of_worker).
template <class R, class MakeBuffers, class FrameFn>
IndexedResults<R> run_frame_worker(std::size_t k, std::size_t frames, std::size_t step,
                                   const MakeBuffers& make_buffers, const FrameFn& frame_fn,
                                   ProgressCounter& progress) {
    auto buffers = make_buffers();
    IndexedResults<R> results;
    if (k < frames) results.reserve((frames - k + step - 1) / step);
    for_each_frame_of_worker(k, frames, step, [&](std::size_t i) {
        results.emplace_back(i, frame_fn(buffers, i));
        progress.fetch_add(1, std::memory_order_relaxed);
        return true;
    });
    return results;
}

// Computes frame_fn(buffers, i) for every frame i below `frames` on `workers` threads, each
// with buffers from make_buffers(), and returns the results in frame order. Every worker has
// ended when this returns or throws. Once all have ended, a worker that failed makes the run
// fail: with std::bad_alloc when every failed worker ran out of memory, else with the
// InternalFault "worker thread panicked".
template <class MakeBuffers, class FrameFn, class Start = StartThread>
auto parallel_frames(std::size_t frames, std::size_t workers, const MakeBuffers& make_buffers,
                     const FrameFn& frame_fn, ProgressCounter& progress, const Start& start = {}) {
    using Buffers = std::invoke_result_t<const MakeBuffers&>;
    using R = std::invoke_result_t<const FrameFn&, Buffers&, std::size_t>;

    std::vector<std::optional<R>> slots(frames);
    // Element k is written only by worker k and read only after it has been joined; it stays
    // empty when the worker ended by an exception.
    std::vector<std::optional<IndexedResults<R>>> lists(workers);
    const auto body = [&](std::size_t k) {
        lists[k] = run_frame_worker<R>(k, frames, workers, make_buffers, frame_fn, progress);
    };
    WorkerRunHooks hooks;
    hooks.joined = [&](std::size_t k) {
        if (!lists[k]) return;
        for (auto& [index, result] : *lists[k]) slots[index] = std::move(result);
        lists[k].reset();
    };
    run_frame_workers(workers, body, hooks, start);
    return collect_frame_results(std::move(slots));
}

}  // namespace chirpex
