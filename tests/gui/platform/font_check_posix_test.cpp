// SPDX-License-Identifier: GPL-2.0-or-later
// The trial in a forked child, where the work may crash, stall or end the process.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include "gui/platform/font_check.h"

namespace chirpex {
namespace {

TEST(SurvivesInChild, TellsSuccessFromEveryWayOfFailing) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        std::function<bool()> work;
        bool survives;
    };
    // Lists each way the work can end in the child: returning true or false, throwing, aborting, a
    // segmentation fault, exiting with a code, and stalling past the 300 ms limit.
    const Case cases[] = {
        {"returns true", [] { return true; }, true},
        {"returns false", [] { return false; }, false},
        {"throws", []() -> bool { throw std::runtime_error("no"); }, false},
        {"aborts", []() -> bool { std::abort(); }, false},
        {"segfaults",
         [] {
             raise(SIGSEGV);
             return true;
         },
         false},
        {"exits with 3", []() -> bool { std::exit(3); }, false},
        {"stalls",
         [] {
             std::this_thread::sleep_for(30s);
             return true;
         },
         false},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(survives_trial(c.work, 300ms), c.survives) << c.what;
        // The stalling case sleeps for 30 s, so finishing in under 10 s shows that the child is
        // cut off at the limit instead of being waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.what << " is not waited for";
    }
}

TEST(SurvivesInChild, TheChildCannotTouchTheCaller) {
    int value = 1;
    EXPECT_TRUE(survives_trial(
        [&] {
            // The write lands in the child's copy of `value` after the fork.
            value = 2;
            return true;
        },
        std::chrono::seconds(5)));
    // The caller's `value` stays 1, even though the work returned true.
    EXPECT_EQ(value, 1);
}

}  // namespace
}  // namespace chirpex
