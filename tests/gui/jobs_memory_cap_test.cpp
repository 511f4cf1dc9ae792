// SPDX-License-Identifier: GPL-2.0-or-later
// The jobs when memory runs out for real: an address-space cap, which only POSIX gives a process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <variant>

#include "gui/jobs.h"

namespace chirpex {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 120s;

// Real exhaustion, in a child process whose address space is capped a little above what it
// uses. The sanitizers reserve far more address space than any cap would allow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCanCapMemory = false;
#else
constexpr bool kCanCapMemory = true;
#endif

void cap_address_space(std::uint64_t headroom) {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const std::uint64_t cap =
        pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit limit{cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
}

constexpr std::uint64_t kMiB = 1 << 20;

TEST(JobsOutOfMemoryDeathTest, EndsInAnOutOfMemoryTextNotInACrash) {
    if (!kCanCapMemory) GTEST_SKIP() << "no address-space cap under the sanitizers";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto input_too_large = [] {
        WindowState state;
        state.input_kind = MessageKind::File;
        state.chosen_file = ChosenFile{"big.bin", ByteList(16 * kMiB, 0x5a)};
        state.status = "Ready";
        cap_address_space(64 * kMiB);  // its bits need 128 MiB
        recompute_input_bits(state);
        const bool shown = !state.input_bits.ok() && state.input_bits.error() == "out of memory";
        std::_Exit(shown && state.status == "Ready" ? 0 : 3);
    };
    EXPECT_EXIT(input_too_large(), ::testing::ExitedWithCode(0), "");

    const auto copy_too_large = [] {
        WindowState state;
        state.input_bits = BitList(64 * kMiB, 1);
        cap_address_space(32 * kMiB);
        start_encoding(state);
        std::_Exit(state.status == "out of memory" && !state.worker ? 0 : 3);
    };
    EXPECT_EXIT(copy_too_large(), ::testing::ExitedWithCode(0), "");

    const auto samples_too_large = [] {
        WindowState state;
        state.context = std::make_shared<ToolkitContext>();
        state.context->request_repaint = [] {};
        state.input_bits = BitList(130000, 1);  // 1001 frames: 1 GB of samples
        cap_address_space(256 * kMiB);
        start_encoding(state);
        if (!state.worker ||
            state.worker->receiver.wait_for(kPatience) != std::future_status::ready)
            std::_Exit(5);
        Polled polled = poll_worker(*state.worker);
        const Failed* failed = polled.message ? std::get_if<Failed>(&*polled.message) : nullptr;
        std::_Exit(failed && failed->text == "out of memory" ? 0 : 3);
    };
    EXPECT_EXIT(samples_too_large(), ::testing::ExitedWithCode(0), "");
}

// The message a started job sends, or nothing when it sends none in time.
std::optional<WorkerMessage> job_message(WindowState& state) {
    if (!state.worker || state.worker->receiver.wait_for(kPatience) != std::future_status::ready)
        return std::nullopt;
    return poll_worker(*state.worker).message;
}

bool failed_out_of_memory(const std::optional<WorkerMessage>& message) {
    const Failed* failed = message ? std::get_if<Failed>(&*message) : nullptr;
    return failed != nullptr && failed->text == "out of memory";
}

// A frame of 32 s is a transform of 8 million points (the longest), whose planning takes some
// hundred MiB. Under the caps below the job runs out in the planner's first block, deep inside
// its search, in its twiddle tables, and in the samples after it; wherever that is, the job
// fails alone. The planner stays whole: a job after the cap is lifted gives the very samples
// that were made before it.
TEST(JobsOutOfMemoryDeathTest, ALongFrameThatCannotBePlannedFailsTheJobAlone) {
    if (!kCanCapMemory) GTEST_SKIP() << "no address-space cap under the sanitizers";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto capped_job = [](std::uint64_t headroom) {
        WindowState state;
        state.context = std::make_shared<ToolkitContext>();
        state.context->request_repaint = [] {};
        state.input_bits = BitList(40, 1);
        start_encoding(state);
        std::optional<WorkerMessage> before = job_message(state);
        const EncodeOutcome* reference = before ? std::get_if<EncodeOutcome>(&*before) : nullptr;
        if (reference == nullptr) std::_Exit(6);

        rlimit uncapped{};
        ::getrlimit(RLIMIT_AS, &uncapped);
        state.settings.frame_secs = 32;
        cap_address_space(headroom);
        start_encoding(state);
        const std::optional<WorkerMessage> capped = job_message(state);
        if (!failed_out_of_memory(capped)) std::_Exit(3);

        ::setrlimit(RLIMIT_AS, &uncapped);
        state.settings.frame_secs = 1;
        start_encoding(state);
        std::optional<WorkerMessage> after = job_message(state);
        const EncodeOutcome* again = after ? std::get_if<EncodeOutcome>(&*after) : nullptr;
        if (again == nullptr) std::_Exit(7);
        std::_Exit(*again->samples == *reference->samples ? 0 : 8);
    };
    for (const std::uint64_t headroom : {16 * kMiB, 64 * kMiB, 80 * kMiB, 104 * kMiB}) {
        EXPECT_EXIT(capped_job(headroom), ::testing::ExitedWithCode(0), "")
            << headroom / kMiB << " MiB above what the process used";
    }
}

}  // namespace
}  // namespace chirpex
