// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/labels.h"

#include <gtest/gtest.h>

namespace chirpex {
namespace {

TEST(FormatCompact, WholeAboveHundredOrNearlyWholeElseThreeDecimalsTrimmed) {
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {130, "130"},
        {19999.8, "20000"},
        {99.9999999999, "100"},
        {5.0000000001, "5"},
        {4.9999999999, "5"},
        {0.2, "0.2"},
        {1.25, "1.25"},
        {12.3456, "12.346"},
        {2.0004, "2"},
        {0.0004, "0"},
        {0.0, "0"},
        {130.4, "130"},
        {0.5, "0.5"},
        {26.0, "26"},
        // Exact binary ties go to the even digit, at three decimals and at none.
        {0.0625, "0.062"},
        {0.1875, "0.188"},
        {100.5, "100"},
        {101.5, "102"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_compact(c.x), c.text) << c.x;
}

}  // namespace
}  // namespace chirpex
