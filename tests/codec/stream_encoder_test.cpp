// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/bits.h"
#include "codec/encoder.h"
#include "codec/framing.h"
#include "codec/header.h"

namespace chirpex {
namespace {

Settings settings(std::uint32_t digits, bool stereo) {
    Settings s;
    s.digits = digits;
    s.stereo = stereo;
    return s;
}

// The smallest frame the digits allow: n = 2 x 10^D, one bin per step.
FramePlan small_plan(std::uint32_t digits, bool stereo) {
    std::uint64_t n = 2;
    for (std::uint32_t d = 0; d < digits; ++d) n *= 10;
    return *plan_with(settings(digits, stereo), static_cast<std::uint32_t>(n), n, 1);
}

BitList message(std::size_t bytes) {
    ByteList data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i * 151 + 7);
    return bytes_to_bits(data);
}

// The file that the window writes: every sample first, then the WAV.
ByteList whole_file(const FramePlan& plan, const std::vector<ToneFrame>& frames,
                    std::string_view kind) {
    ProgressCounter progress{0};
    const Result<SampleList> samples = encode_frames(plan, frames, progress);
    return write_wav_with_header(plan, *samples, kind).value();
}

struct Collected {
    ByteList bytes;
    std::size_t opens = 0;
    std::size_t calls = 0;
};

WavSink collect_into(Collected& out) {
    WavSink sink;
    sink.open = [&out] {
        ++out.opens;
        return Status{};
    };
    sink.write = [&out](std::span<const std::uint8_t> bytes) -> Status {
        ++out.calls;
        out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
        return {};
    };
    return sink;
}

WavSink writing_to(ByteSink write) {
    WavSink sink;
    sink.write = std::move(write);
    return sink;
}

// Starts each worker as a thread of its own and counts the starts, the workers that began their
// work and those that ended.
struct CountedStart {
    std::atomic<int> started{0};
    std::atomic<int> entered{0};
    std::atomic<int> ended{0};
    int refuse_at = 0;  // the start that is refused, 1 for the first; 0 for none
    std::function<void()> refusal;
    // Each worker waits this long times its start's number before its work: later workers
    // come late.
    std::chrono::milliseconds lag{0};

    WorkerStart start() {
        return [this](std::function<void()> body) {
            const int number = ++started;
            if (number == refuse_at) refusal();
            return std::jthread([this, number, body = std::move(body)] {
                std::this_thread::sleep_for(lag * number);
                ++entered;
                body();
                ++ended;
            });
        };
    }
};

const std::size_t kWorkerCounts[] = {1, 2, 3, 7};

TEST(StreamEncodedWav, GivesTheBytesOfTheWholeFileWithAnyWorkerCount) {
    const struct {
        FramePlan plan;
        std::size_t message_bytes;
        const char* kind;
    } cases[] = {
        {small_plan(2, false), 0, "text"},
        {small_plan(2, true), 1, "bits"},
        {small_plan(3, false), 37, "file"},
        {small_plan(3, true), 100, "integer"},
        {small_plan(4, false), 61, "file"},
        {small_plan(5, true), 29, "text"},
        {*plan_for_settings(Settings{}), 23, "file"},
        {*plan_for_settings(settings(3, true)), 9, "file"},
    };
    for (const auto& c : cases) {
        const FramedMessage framed = frame_message(c.plan, message(c.message_bytes));
        const ByteList expected = whole_file(c.plan, framed.frames, c.kind);
        for (const std::size_t workers : kWorkerCounts) {
            std::string where = std::to_string(c.plan.settings.digits);
            where += c.plan.settings.stereo ? " digits stereo, " : " digits mono, ";
            where += std::to_string(framed.frames.size());
            where += " frames, ";
            where += std::to_string(workers);
            where += " workers";
            Collected out;
            ProgressCounter progress{0};
            const Result<std::uint64_t> written = stream_encoded_wav(
                c.plan, framed.frames, c.kind, progress, collect_into(out), workers, StartThread{});
            ASSERT_TRUE(written.ok()) << where;
            EXPECT_EQ(*written, expected.size()) << where;
            EXPECT_TRUE(out.bytes == expected) << where;
            // The head, then one block a frame.
            EXPECT_EQ(out.calls, 1 + framed.frames.size()) << where;
            EXPECT_EQ(progress.load(), framed.frames.size()) << where;
        }
    }
}

// Frames of few tones, one of them a frame without any, and a last frame that is not full.
TEST(StreamEncodedWav, FramesOfFewerTonesAndNoFramesAtAll) {
    const FramePlan plan = small_plan(3, true);
    const auto record = [&](std::uint64_t channel, std::uint32_t slot, std::uint32_t payload) {
        return ToneRecord{channel, slot, 0, payload, slot * plan.table.payload_count + payload};
    };
    const std::vector<std::vector<ToneFrame>> runs = {
        {},
        {{record(0, 0, 10), record(1, 9, 63)}, {}, {record(1, 2, 33)}},
        {{record(0, 4, 0)}, {record(0, 0, 0), record(1, 1, 5)}, {}, {}, {record(0, 3, 2)}},
    };
    for (const std::vector<ToneFrame>& frames : runs) {
        const ByteList expected = whole_file(plan, frames, "bits");
        for (const std::size_t workers : kWorkerCounts) {
            Collected out;
            ProgressCounter progress{0};
            const Result<std::uint64_t> written = stream_encoded_wav(
                plan, frames, "bits", progress, collect_into(out), workers, StartThread{});
            ASSERT_TRUE(written.ok());
            EXPECT_EQ(*written, expected.size());
            EXPECT_TRUE(out.bytes == expected) << frames.size() << " frames, " << workers;
            EXPECT_EQ(progress.load(), frames.size());
        }
    }
}

TEST(StreamEncodedWav, RefusesMoreSamplesThanFitBeforeTheFileIsMade) {
    const FramePlan plan = *plan_for_settings(settings(5, false));
    ProgressCounter progress{0};
    Collected out;
    const std::vector<ToneFrame> frames(1074);
    const Result<std::uint64_t> written =
        stream_encoded_wav(plan, frames, "file", progress, collect_into(out));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), encode_frames(plan, frames, progress).error());
    EXPECT_EQ(out.opens, 0u);
    EXPECT_EQ(out.calls, 0u);
    EXPECT_EQ(progress.load(), 0u);
}

// A sink that fails ends the writing with its error, at the head (given only once the first
// frame is made) or at any frame, with every worker ended and nothing handed on after the
// failure.
TEST(StreamEncodedWav, TheSinksErrorEndsTheRun) {
    const FramePlan plan = small_plan(3, false);
    const FramedMessage framed = frame_message(plan, message(400));
    ASSERT_GE(framed.frames.size(), 40u);
    for (const std::size_t failing_call : {std::size_t{1}, std::size_t{2}, std::size_t{9}}) {
        for (const std::size_t workers : kWorkerCounts) {
            std::size_t calls = 0;
            const ByteSink sink = [&](std::span<const std::uint8_t>) -> Status {
                if (++calls == failing_call) return Error{"disk full"};
                return {};
            };
            CountedStart start;
            ProgressCounter progress{0};
            const Result<std::uint64_t> written = stream_encoded_wav(
                plan, framed.frames, "file", progress, writing_to(sink), workers, start.start());
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error(), "disk full");
            EXPECT_EQ(calls, failing_call);
            EXPECT_EQ(start.ended.load(), start.started.load());
            EXPECT_GE(progress.load(), 1u);
            EXPECT_LT(progress.load(), framed.frames.size()) << "the workers ran on";
        }
    }
}

// A worker that fails fails the run as parallel_frames does, wherever its frame lies; the
// writer does not wait for the frames it would have made.
TEST(StreamEncodedWav, AFailedWorkerPanicsTheRun) {
    const FramePlan plan = small_plan(2, false);
    const FramedMessage framed = frame_message(plan, message(60));
    ASSERT_GE(framed.frames.size(), 8u);
    for (const std::size_t bad : {std::size_t{0}, std::size_t{5}, framed.frames.size() - 1}) {
        for (const std::size_t workers : kWorkerCounts) {
            std::vector<ToneFrame> frames = framed.frames;
            frames[bad].front().tone = 999;  // beyond the frame's transform
            CountedStart start;
            ProgressCounter progress{0};
            Collected out;
            try {
                (void)stream_encoded_wav(plan, frames, "file", progress, collect_into(out), workers,
                                         start.start());
                ADD_FAILURE() << "no fault";
            } catch (const InternalFault& fault) {
                EXPECT_STREQ(fault.what(), "worker thread panicked");
            }
            EXPECT_EQ(start.ended.load(), start.started.load());
            if (bad == 0) {
                EXPECT_EQ(out.calls, 0u) << "the head was written without a first frame";
            } else {
                EXPECT_LE(out.calls, 1 + bad) << "a frame after the failed one was handed on";
            }
        }
    }
}

// Exhausted memory on the writer's side reaches the caller as it is, once the workers ended.
TEST(StreamEncodedWav, ASinkThatThrowsLeavesNoWorkerRunning) {
    const FramePlan plan = small_plan(3, true);
    const FramedMessage framed = frame_message(plan, message(400));
    for (const std::size_t workers : kWorkerCounts) {
        std::size_t calls = 0;
        const ByteSink sink = [&](std::span<const std::uint8_t>) -> Status {
            if (++calls == 3) throw std::bad_alloc();
            return {};
        };
        CountedStart start;
        ProgressCounter progress{0};
        EXPECT_THROW((void)stream_encoded_wav(plan, framed.frames, "file", progress,
                                              writing_to(sink), workers, start.start()),
                     std::bad_alloc);
        EXPECT_EQ(start.ended.load(), start.started.load());
    }
}

// The transform is planned on the calling thread before any worker starts; a planner that
// refuses fails the run with its own fault, once the file is open and before anything is
// written to it.
TEST(StreamEncodedWav, APlannerFaultReachesTheCallerAsItIs) {
    FramePlan plan = small_plan(2, false);
    const FramedMessage framed = frame_message(plan, message(20));
    plan.n = 0;  // no transform has that length
    for (const std::size_t workers : kWorkerCounts) {
        CountedStart start;
        ProgressCounter progress{0};
        Collected out;
        try {
            (void)stream_encoded_wav(plan, framed.frames, "file", progress, collect_into(out),
                                     workers, start.start());
            ADD_FAILURE() << "no fault";
        } catch (const InternalFault& fault) {
            EXPECT_STREQ(fault.what(), "transform length outside the planner's range");
        }
        EXPECT_EQ(start.started.load(), 0);
        EXPECT_EQ(progress.load(), 0u);
        EXPECT_EQ(out.opens, 1u);
        EXPECT_EQ(out.calls, 0u);
    }
}

// A refused start reaches the caller as the codec's fault, once the workers already started,
// which would otherwise wait for the writer, have ended.
TEST(StreamEncodedWav, AWorkerThatCannotStartFailsTheRunAfterTheOthersEnded) {
    const FramePlan plan = small_plan(3, false);
    const FramedMessage framed = frame_message(plan, message(400));
    ASSERT_GE(framed.frames.size(), 40u);
    CountedStart refused;
    refused.refuse_at = 3;
    refused.refusal = [] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    ProgressCounter progress{0};
    Collected out;
    try {
        (void)stream_encoded_wav(plan, framed.frames, "file", progress, collect_into(out), 4,
                                 refused.start());
        ADD_FAILURE() << "no fault";
    } catch (const ThreadStartFault& fault) {
        EXPECT_STREQ(fault.what(), "failed to spawn thread");
        EXPECT_EQ(fault.code(), std::errc::resource_unavailable_try_again);
    }
    EXPECT_EQ(refused.started.load(), 3);
    EXPECT_EQ(refused.ended.load(), 2);
    EXPECT_EQ(out.calls, 0u) << "written before every worker had started";

    CountedStart no_memory;
    no_memory.refuse_at = 2;
    no_memory.refusal = [] { throw std::bad_alloc(); };
    EXPECT_THROW((void)stream_encoded_wav(plan, framed.frames, "file", progress, collect_into(out),
                                          4, no_memory.start()),
                 std::bad_alloc);
    EXPECT_EQ(no_memory.ended.load(), 1);
    EXPECT_EQ(out.calls, 0u);
}

// The file is opened before anything is planned or started, and a file that cannot be opened
// fails the run with its error at no further cost.
TEST(StreamEncodedWav, AFileThatCannotBeOpenedCostsNoWork) {
    const FramePlan plan = small_plan(3, false);
    const FramedMessage framed = frame_message(plan, message(100));
    for (const std::size_t workers : kWorkerCounts) {
        CountedStart start;
        ProgressCounter progress{0};
        std::size_t writes = 0;
        WavSink sink;
        sink.open = [&] {
            EXPECT_EQ(start.started.load(), 0);
            return Status{Error{"out.wav: Permission denied"}};
        };
        sink.write = [&](std::span<const std::uint8_t>) {
            ++writes;
            return Status{};
        };
        const Result<std::uint64_t> written =
            stream_encoded_wav(plan, framed.frames, "file", progress, sink, workers, start.start());
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), "out.wav: Permission denied");
        EXPECT_EQ(start.started.load(), 0);
        EXPECT_EQ(writes, 0u);
        EXPECT_EQ(progress.load(), 0u);
    }
}

// Which threads planned, and how many workers had started by then.
struct PlanningSeen {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    std::vector<int> started_before;
    const CountedStart* start = nullptr;
};
PlanningSeen* planning_seen = nullptr;

void note_planning(std::uint64_t, FftDirection) {
    const std::lock_guard lock(planning_seen->mutex);
    planning_seen->threads.push_back(std::this_thread::get_id());
    planning_seen->started_before.push_back(planning_seen->start->started.load());
}

// One plan, made on the calling thread before any worker starts; the file's first bytes wait
// for every worker to have begun, however late one comes, and for the first frame.
TEST(StreamEncodedWav, PlansOnTheCallingThreadAndWritesOnceEveryWorkerIsUnderWay) {
    const FramePlan plan = small_plan(3, true);
    const FramedMessage framed = frame_message(plan, message(200));
    ASSERT_GE(framed.frames.size(), 7u);
    for (const std::size_t workers : kWorkerCounts) {
        CountedStart start;
        start.lag = std::chrono::milliseconds(15);
        PlanningSeen seen;
        seen.start = &start;
        planning_seen = &seen;
        watch_planning(note_planning);
        int entered_at_first_write = -1;
        std::uint64_t made_at_first_write = 0;
        ProgressCounter progress{0};
        Collected out;
        WavSink sink = collect_into(out);
        const ByteSink collect = sink.write;
        sink.write = [&](std::span<const std::uint8_t> bytes) {
            if (out.calls == 0) {
                entered_at_first_write = start.entered.load();
                made_at_first_write = progress.load();
            }
            return collect(bytes);
        };
        const Result<std::uint64_t> written =
            stream_encoded_wav(plan, framed.frames, "file", progress, sink, workers, start.start());
        watch_planning(nullptr);
        planning_seen = nullptr;
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(seen.threads, std::vector<std::thread::id>{std::this_thread::get_id()});
        EXPECT_EQ(seen.started_before, std::vector<int>{0});
        EXPECT_EQ(start.started.load(), static_cast<int>(workers));
        EXPECT_EQ(entered_at_first_write, static_cast<int>(workers)) << workers << " workers";
        EXPECT_GE(made_at_first_write, 1u);
        EXPECT_TRUE(out.bytes == whole_file(plan, framed.frames, "file"));
    }
}

}  // namespace
}  // namespace chirpex
