// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chirpex::ui {
namespace {

// Every character one unit wide but the wide W, so that widths can be read off the text.
float unit_advance(char32_t c) {
    // Line widths in units equal the character count unless W is present. "WW" is 6 units, so it
    // cannot fit a width of 4.
    return c == U'W' ? 3.0F : 1.0F;
}

WrappedText wrap(std::string_view text, float width) {
    return wrap_text(text, width, unit_advance);
}

// Starts with one empty line, so "" gives one line and "\n\n" gives three, as many as the line
// feeds plus one.
std::vector<std::string> lines_of(const std::string& shown) {
    std::vector<std::string> lines(1);
    for (const char c : shown) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// In these cases a break's offset is into the shown copy, and its flag is false where a blank is
// shown as the break and true where a break is put between two characters. For "abcdefghij" at 4
// the shown copy is "abcd\nefgh\nij", and its second line feed sits at shown offset 9 (text offset
// 8). A line feed that was typed is never listed.
TEST(WrapText, BreaksAtBlanksElseInsideWords) {
    struct Case {
        std::string text;
        float width;
        std::string shown;
        std::vector<LayoutBreak> breaks;
    };
    const Case cases[] = {
        {"hello world", 20, "hello world", {}},
        {"hello world", 8, "hello\nworld", {{5, false}}},
        {"hello world", 5, "hello\nworld", {{5, false}}},
        {"abcdefghij", 4, "abcd\nefgh\nij", {{4, true}, {9, true}}},
        {"ab cdefghij", 4, "ab\ncdef\nghij", {{2, false}, {7, true}}},
        {"ab\ncd ef", 4, "ab\ncd\nef", {{5, false}}},
        {"a  b", 2, "a \nb", {{2, false}}},
        {"WW", 4, "W\nW", {{1, true}}},
        // A character wider than the line still takes a line of its own.
        {"WaW", 2, "W\na\nW", {{1, true}, {3, true}}},
        {"", 4, "", {}},
        {"\n\n", 1, "\n\n", {}},
        // Multi-byte characters are never split.
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\n\xC3\xA9", {{4, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "' at " + std::to_string(c.width));
        const WrappedText w = wrap(c.text, c.width);
        EXPECT_EQ(w.shown, c.shown);
        EXPECT_EQ(w.breaks, c.breaks);
    }
}

// Widths 1 to 40 are checked against a text with a typed line feed, a word longer than most widths
// and doubled blanks.
TEST(WrapText, ShownLinesFitAndGiveBackTheText) {
    const std::string words =
        "The quick brown fox jumps over the lazy dog, then naps\nfor a while; "
        "supercalifragilisticexpialidocious words   and  doubled blanks stay as typed.";
    for (float width = 1; width <= 40; ++width) {
        SCOPED_TRACE(width);
        const WrappedText w = wrap(words, width);
        // The whole shown copy maps back to the typed text: inserted breaks drop out, and breaks
        // that stand for blanks turn back into blanks.
        EXPECT_EQ(text_of(w, 0, w.shown.size()), words);
        for (const std::string& line : lines_of(w.shown)) {
            EXPECT_LE(static_cast<float>(line.size()), std::max(width, 1.0F)) << line;
        }
        // Breaks are kept in strictly increasing order.
        for (std::size_t i = 1; i < w.breaks.size(); ++i) {
            EXPECT_LT(w.breaks[i - 1].at, w.breaks[i].at);
        }
        // Positions go to the shown copy and back.
        for (std::size_t t = 0; t <= words.size(); ++t) {
            // Every text offset, the end included, survives the trip to the shown copy and back.
            ASSERT_EQ(text_position(w, shown_position(w, t)), t);
        }
    }
}

// Each case gives the shown copy after one edit, with its cursor. forward tells a delete from a
// backspace where the removed line feed was one the layout put in. Over the inserted break of
// "abcd\nefgh\nij", a backspace takes 'd' and a delete takes 'e'.
TEST(UnwrapEdit, CarriesEditsOfTheShownCopyBackToTheText) {
    struct Case {
        const char* what;
        std::string text;
        float width;
        std::string edited;  // the shown copy after the edit
        std::size_t cursor;  // in `edited`
        bool forward;
        std::string result;
        std::size_t result_cursor;
    };
    const Case cases[] = {
        // "hello\nworld", the blank shown as a break.
        {"typed at the end", "hello world", 8, "hello\nworld!", 12, false, "hello world!", 12},
        {"typed before the break", "hello world", 8, "hello,\nworld", 6, false, "hello, world", 6},
        {"return typed after the break", "hello world", 8, "hello\n\nworld", 7, false,
         "hello \nworld", 7},
        {"return typed before the break", "hello world", 8, "hello\n\nworld", 6, false,
         "hello\n world", 6},
        {"the blank deleted", "hello world", 8, "helloworld", 5, false, "helloworld", 5},
        // "abcd\nefgh\nij", both breaks inserted.
        {"typed after an inserted break", "abcdefghij", 4, "abcd\nXefgh\nij", 6, false,
         "abcdXefghij", 5},
        {"backspace over an inserted break", "abcdefghij", 4, "abcdefgh\nij", 4, false, "abcefghij",
         3},
        {"delete over an inserted break", "abcdefghij", 4, "abcdefgh\nij", 4, true, "abcdfghij", 4},
        {"a selection over a break replaced", "abcdefghij", 4, "abcZ\nij", 4, false, "abcZij", 4},
        {"everything deleted", "abcdefghij", 4, "", 0, false, "", 0},
    };
    // The text is wrapped first, so the edit is read against the layout it was made on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WrappedText before = wrap(c.text, c.width);
        const Unwrapped after = unwrap_edit(before, c.edited, c.cursor, c.forward);
        EXPECT_EQ(after.text, c.result);
        EXPECT_EQ(after.cursor, c.result_cursor);
    }
}

// Shown offsets 1 to 9 cover "b\ncdef\ng": the blank's break gives back a blank and the inserted
// break at 7 gives nothing. Offsets 7 to 8 therefore hold no text at all.
TEST(TextOf, CopiesWhatWasTypedNotTheLayout) {
    const WrappedText w = wrap("ab cdefghij", 4);  // "ab\ncdef\nghij"
    EXPECT_EQ(text_of(w, 0, w.shown.size()), "ab cdefghij");
    EXPECT_EQ(text_of(w, 1, 9), "b cdefg");
    EXPECT_EQ(text_of(w, 7, 8), "");
}

}  // namespace
}  // namespace chirpex::ui
