// SPDX-License-Identifier: GPL-2.0-or-later
// The trial where the atlas rasterises with FreeType: in this process, and an exception is a
// failure. The flawed fonts themselves are baked by the window's own tests (UserFont).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "gui/platform/font_check.h"

namespace chirpex {
namespace {

TEST(SurvivesTrial, RunsTheWorkHereAndTakesAnExceptionAsFailure) {
    static_assert(atlas_rasterises_with_freetype);
    struct Case {
        const char* what;
        std::function<bool()> work;
        bool survives;
    };
    const Case cases[] = {
        {"returns true", [] { return true; }, true},
        {"returns false", [] { return false; }, false},
        {"throws", []() -> bool { throw std::runtime_error("no"); }, false},
        {"runs out of memory", []() -> bool { throw std::bad_alloc(); }, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(survives_trial(c.work, std::chrono::milliseconds(300)), c.survives) << c.what;
    }
    int value = 1;
    EXPECT_TRUE(survives_trial(
        [&] {
            value = 2;
            return true;
        },
        std::chrono::milliseconds(300)));
    EXPECT_EQ(value, 2) << "the work ran in this process";
}

}  // namespace
}  // namespace chirpex
