// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "codec/out_of_memory.h"
#include "codec/platform.h"

namespace chirpex {
namespace {

using namespace std::chrono_literals;

TEST(WorkerCount, OneLessThanTheProcessorsButWithinTheFrames) {
    const struct {
        std::size_t frames;
        unsigned processors;
        std::size_t workers;
    } cases[] = {
        {1, 8, 1},   {1, 1, 1},   {5, 1, 1}, {5, 2, 1}, {3, 8, 3},     {7, 8, 7},   {8, 8, 7},
        {100, 8, 7}, {100, 0, 1}, {0, 8, 1}, {0, 0, 1}, {100, 64, 63}, {100, 3, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(worker_count(c.frames, c.processors), c.workers)
            << c.frames << " frames, " << c.processors << " processors";
    }
    EXPECT_EQ(worker_count(100), worker_count(100, processor_count()));
}

// Per-worker state of the fakes: which worker it is and how many frames it has done.
struct FakeBuffers {
    std::size_t worker;
    std::size_t done = 0;
};

struct Handled {
    std::size_t worker;
    std::size_t ordinal;  // position in that worker's sequence of frames
};

TEST(ParallelFrames, WorkerKTakesEveryWthFrameFromK) {
    for (const std::size_t workers : {1u, 3u, 7u}) {
        const std::size_t frames = 20;
        std::atomic<std::size_t> made{0};
        const auto make_buffers = [&] { return FakeBuffers{made++}; };
        const auto frame_fn = [](FakeBuffers& b, std::size_t) {
            return Handled{b.worker, b.done++};
        };
        ProgressCounter progress{0};
        const std::vector<Handled> handled =
            parallel_frames(frames, workers, make_buffers, frame_fn, progress);
        ASSERT_EQ(handled.size(), frames);
        EXPECT_EQ(made.load(), workers);
        for (std::size_t i = 0; i < frames; ++i) {
            // Frames share a worker exactly when they leave the same remainder, and each worker
            // goes through its frames in ascending order.
            for (std::size_t j = 0; j < frames; ++j) {
                EXPECT_EQ(handled[i].worker == handled[j].worker, i % workers == j % workers)
                    << "W " << workers << ", frames " << i << " and " << j;
            }
            EXPECT_EQ(handled[i].ordinal, i / workers) << "W " << workers << ", frame " << i;
        }
    }
}

TEST(ParallelFrames, ResultsInFrameOrderWhenALaterWorkerFinishesFirst) {
    std::mutex mutex;
    std::condition_variable others_done;
    std::vector<std::size_t> finish_order;
    const auto frame_fn = [&](int&, std::size_t i) {
        std::unique_lock lock(mutex);
        // Worker 0's last frame waits for every frame of workers 1 and 2, however late they run.
        if (i == 3) others_done.wait(lock, [&] { return finish_order.size() == 5; });
        finish_order.push_back(i);
        others_done.notify_all();
        return std::to_string(i * 10);
    };
    ProgressCounter progress{0};
    const std::vector<std::string> results = parallel_frames(
        6, 3, [] { return 0; }, frame_fn, progress);
    EXPECT_EQ(results, (std::vector<std::string>{"0", "10", "20", "30", "40", "50"}));
    ASSERT_EQ(finish_order.size(), 6u);
    EXPECT_EQ(finish_order.back(), 3u);
}

TEST(ParallelFrames, CounterGrowsByTheFrameCount) {
    ProgressCounter progress{5};
    const auto results = parallel_frames(
        37, 4, [] { return 0; }, [](int&, std::size_t i) { return i; }, progress);
    EXPECT_EQ(results.size(), 37u);
    EXPECT_EQ(progress.load(), 42u);
}

TEST(ParallelFrames, NoFramesStillRunsItsOneWorker) {
    std::atomic<int> made{0};
    std::atomic<int> computed{0};
    ProgressCounter progress{0};
    const auto results = parallel_frames(
        0, 1, [&] { return ++made; },
        [&](int&, std::size_t) {
            ++computed;
            return 0;
        },
        progress);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(computed.load(), 0);
    EXPECT_EQ(progress.load(), 0u);
}

enum class Failure { Fault, Memory };

// Frames are slow enough that a run which returned before its workers ended would be caught.
struct SlowRun {
    static constexpr std::size_t kFrames = 9;
    std::atomic<bool> finished[kFrames] = {};
    std::atomic<std::size_t> finished_count{0};

    auto frame_fn(std::vector<std::pair<std::size_t, Failure>> failures = {}) {
        return [this, failures](int&, std::size_t i) {
            for (const auto& [frame, how] : failures) {
                if (frame != i) continue;
                if (how == Failure::Memory) throw std::bad_alloc();
                throw std::runtime_error("broken frame");
            }
            std::this_thread::sleep_for(10ms);
            finished[i] = true;
            ++finished_count;
            return i;
        };
    }
};

// A worker that ran out of memory makes the run run out of memory; any other failure is a
// panicked worker, and it is named even when another worker ran out of memory.
TEST(ParallelFrames, AFailingWorkerFailsTheRunAfterTheOthersHaveEnded) {
    using F = Failure;
    const struct {
        std::vector<std::pair<std::size_t, Failure>> failures;
        bool out_of_memory;
    } cases[] = {
        {{{0, F::Fault}}, false},
        {{{8, F::Fault}}, false},
        {{{4, F::Memory}}, true},
        {{{2, F::Memory}, {3, F::Memory}}, true},
        {{{1, F::Memory}, {5, F::Fault}}, false},
        {{{3, F::Fault}, {7, F::Memory}}, false},
    };
    for (const auto& c : cases) {
        const std::string where = "case " + std::to_string(&c - cases);
        SlowRun run;
        ProgressCounter progress{0};
        try {
            parallel_frames(
                SlowRun::kFrames, 3, [] { return 0; }, run.frame_fn(c.failures), progress);
            ADD_FAILURE() << "no fault, " << where;
        } catch (const std::bad_alloc&) {
            EXPECT_TRUE(c.out_of_memory) << where;
        } catch (const InternalFault& fault) {
            EXPECT_FALSE(c.out_of_memory) << where;
            EXPECT_STREQ(fault.what(), "worker thread panicked");
        }
        // A failing worker stops at its frame; the others have done all of theirs.
        const std::size_t count = run.finished_count.load();
        for (std::size_t i = 0; i < SlowRun::kFrames; ++i) {
            bool expected = true;
            for (const auto& [frame, how] : c.failures) {
                if (i % 3 == frame % 3 && i >= frame) expected = false;
            }
            EXPECT_EQ(run.finished[i].load(), expected) << "frame " << i << ", " << where;
        }
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(run.finished_count.load(), count) << "a worker outlived the run, " << where;
    }
}

// A refused start reaches the caller as the codec's own fault, with the platform's code kept; any
// other exception of the start goes on as it is. Either only once the workers already started
// have ended.
TEST(ParallelFrames, AWorkerThatCannotStartFailsTheRunAfterTheStartedOnesHaveEnded) {
    const auto refused = [] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const auto no_memory = [] { throw std::bad_alloc(); };
    const std::function<void()> failures[] = {refused, no_memory};
    for (const std::function<void()>& fail : failures) {
        SlowRun run;
        int starts = 0;
        const auto start = [&](auto&& body) {
            if (++starts == 3) fail();
            return std::jthread(std::forward<decltype(body)>(body));
        };
        ProgressCounter progress{0};
        const bool is_refusal = &fail == &failures[0];
        try {
            parallel_frames(
                SlowRun::kFrames, 4, [] { return 0; }, run.frame_fn(), progress, start);
            ADD_FAILURE() << "no fault";
        } catch (const ThreadStartFault& fault) {
            EXPECT_TRUE(is_refusal);
            EXPECT_STREQ(fault.what(), "failed to spawn thread");
            EXPECT_EQ(fault.code(), std::errc::resource_unavailable_try_again);
        } catch (const std::bad_alloc&) {
            EXPECT_FALSE(is_refusal);
        }
        // Workers 0 and 1 were started and ran to their end.
        for (std::size_t i = 0; i < SlowRun::kFrames; ++i) {
            EXPECT_EQ(run.finished[i].load(), i % 4 < 2) << "frame " << i;
        }
        EXPECT_EQ(progress.load(), 5u);
        EXPECT_EQ(starts, 3);
    }
}

TEST(CollectFrameResults, EverySlotMustHoldAResult) {
    std::vector<std::optional<int>> full{7, 8, 9};
    EXPECT_EQ(collect_frame_results(std::move(full)), (std::vector<int>{7, 8, 9}));
    std::vector<std::optional<int>> gap{7, std::nullopt, 9};
    try {
        collect_frame_results(std::move(gap));
        ADD_FAILURE() << "no fault";
    } catch (const InternalFault& fault) {
        EXPECT_STREQ(fault.what(), "every index is produced");
    }
}

// A worker fails alone on exhausted memory inside the libraries exactly when its run may.
TEST(StartThread, AWorkerTakesTheOutOfMemoryModeOfItsStarter) {
    for (const bool thrown : {false, true}) {
        const OutOfMemoryThrown mode(thrown);
        bool seen = !thrown;
        StartThread{}([&seen] { seen = out_of_memory_thrown_here(); }).join();
        EXPECT_EQ(seen, thrown);
    }
    EXPECT_FALSE(out_of_memory_thrown_here()) << "the mode ends with its scope";
}

}  // namespace
}  // namespace chirpex
