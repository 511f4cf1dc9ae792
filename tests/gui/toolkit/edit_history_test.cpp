// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/edit_history.h"

#include <gtest/gtest.h>

#include <string>

namespace chirpex::ui {
namespace {

// The history keeps the latest steps of a long session and lets go of the oldest, by count and
// by the bytes the texts hold, so that typing into a large text cannot use up the memory.
TEST(EditHistory, KeepsTheLatestStepsWithinItsBounds) {
    EditHistory history;
    for (int i = 0; i < 1500; ++i) record_edit(history, {std::to_string(i), 0});
    int steps = 0;
    std::string last;
    while (auto back = undo_edit(history, {"now", 0})) {
        last = back->text;
        ++steps;
    }
    EXPECT_EQ(steps, 1000);
    EXPECT_EQ(last, "500");

    EditHistory large;
    const std::string big(8U << 20U, 'x');
    for (int i = 0; i < 20; ++i) record_edit(large, {big, 0});
    EXPECT_LE(large.bytes, 64U << 20U);
    EXPECT_EQ(large.undo.size(), 8U);
    // Undoing turns steps back into redo steps; the bytes count both.
    ASSERT_TRUE(undo_edit(large, {big, 0}).has_value());
    EXPECT_EQ(large.bytes, 8 * big.size());
    record_edit(large, {"", 0});
    EXPECT_TRUE(large.redo.empty());
    EXPECT_FALSE(redo_edit(large, {"", 0}).has_value());
}

}  // namespace
}  // namespace chirpex::ui
