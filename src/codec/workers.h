// SPDX-License-Identifier: GPL-2.0-or-later
// Frame workers: the frames of one run spread over scoped threads, worker k taking frames k,
// k + W, k + 2W, ..., the results handed back in frame order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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

// Starts workers 0 to count - 1 in that order, body(k) running on worker k. When one cannot be
// started, those already running are waited for and then the run fails: with ThreadStartFault
// when the platform refused the thread, else with the start's own exception (std::bad_alloc for
// the thread's state).
template <class Body, class Start = StartThread>
std::vector<std::jthread> spawn_frame_workers(std::size_t count, const Body& body,
                                              const Start& start = {}) {
    std::vector<std::jthread> handles;
    handles.reserve(count);
    const auto join_started = [&handles] {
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

// Worker k of `step`: its own buffers, then frames k, k + step, ... below `frames`.
template <class R, class MakeBuffers, class FrameFn>
IndexedResults<R> run_frame_worker(std::size_t k, std::size_t frames, std::size_t step,
                                   const MakeBuffers& make_buffers, const FrameFn& frame_fn,
                                   ProgressCounter& progress) {
    auto buffers = make_buffers();
    IndexedResults<R> results;
    if (k < frames) results.reserve((frames - k + step - 1) / step);
    for (std::size_t i = k; i < frames; i += step) {
        results.emplace_back(i, frame_fn(buffers, i));
        progress.fetch_add(1, std::memory_order_relaxed);
    }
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

    // Element k is written only by worker k and read only after it has been joined; empty
    // results mark a worker that ended by an exception.
    struct Outcome {
        std::optional<IndexedResults<R>> results;
        bool out_of_memory = false;
    };
    std::vector<std::optional<R>> slots(frames);
    std::vector<Outcome> outcomes(workers);
    const auto body = [&](std::size_t k) {
        try {
            outcomes[k].results =
                run_frame_worker<R>(k, frames, workers, make_buffers, frame_fn, progress);
        } catch (const std::bad_alloc&) {
            outcomes[k].out_of_memory = true;
        } catch (...) {
        }
    };

    std::vector<std::jthread> handles = spawn_frame_workers(workers, body, start);
    bool panicked = false;
    bool out_of_memory = false;
    for (std::size_t k = 0; k < workers; ++k) {
        handles[k].join();
        Outcome& outcome = outcomes[k];
        if (!outcome.results) {
            (outcome.out_of_memory ? out_of_memory : panicked) = true;
            continue;
        }
        if (!panicked && !out_of_memory) {
            for (auto& [index, result] : *outcome.results) slots[index] = std::move(result);
        }
        outcome.results.reset();
    }
    // A broken invariant is named before exhausted memory: one is a fault of the program, the
    // other a state of the machine.
    if (panicked) throw InternalFault("worker thread panicked");
    if (out_of_memory) throw std::bad_alloc();
    return collect_frame_results(std::move(slots));
}

}  // namespace chirpex
