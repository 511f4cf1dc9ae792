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

}  // namespace
}  // namespace chirpex
