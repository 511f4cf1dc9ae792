// SPDX-License-Identifier: GPL-2.0-or-later
// Word wrapping for a text editor whose library breaks lines only at line feeds. The editor is
// given a shown copy of the text in which the layout's breaks are line feeds: a blank where a
// line is broken becomes the line feed (same length), and a word too long for a line gets a line
// feed put between two of its characters. What the user does to the shown copy is carried back
// to the text itself, which never holds a break that the user did not type.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace chirpex::ui {

struct LayoutBreak {
    std::size_t at = 0;     // byte offset of the line feed in the shown copy
    bool inserted = false;  // an extra byte; otherwise a blank of the text shown as a line feed
    friend bool operator==(const LayoutBreak&, const LayoutBreak&) = default;
};

struct WrappedText {
    std::string shown;
    std::vector<LayoutBreak> breaks;  // ascending
};

// Lays out `text` in lines of at most `width`, each character as wide as `advance` says (a line
// holds one character at least). Lines break after the last blank that fits, else inside the
// word; the text's own line feeds start new lines. Bytes that are no UTF-8 count as U+FFFD.
WrappedText wrap_text(std::string_view text, float width,
                      const std::function<float(char32_t)>& advance);

struct Unwrapped {
    std::string text;
    std::size_t cursor = 0;  // in the text
};

// The text after the shown copy `before.shown` was edited into `edited`, the edit ending at byte
// `cursor` of `edited` (an insertion ends at its last character, a deletion where it was). A
// deletion of nothing but an inserted break deletes the character before it (`forward`: after
// it), as it would have without the break.
Unwrapped unwrap_edit(const WrappedText& before, std::string_view edited, std::size_t cursor,
                      bool forward);

// Positions between the text and its shown copy. A text position at an inserted break maps to
// the start of the line after it.
std::size_t text_position(const WrappedText& wrapped, std::size_t shown_position);
std::size_t shown_position(const WrappedText& wrapped, std::size_t text_position);

// Where a cursor that an arrow key moved by one character from `before` to `after` (shown
// positions) comes to rest: a step that crossed nothing but an inserted break goes on by one
// more character, so that each step passes one character of the text.
std::size_t cursor_step(const WrappedText& wrapped, std::size_t before, std::size_t after);

// Where a word move from text position `at` lands: the start of the next (`forward`) or the
// previous word of the text, as the library's editor moves over a text without the layout's
// breaks. A word starts where a character follows a blank, a line feed or one of , ; ( ) { } [ ] |.
std::size_t word_start(std::string_view text, std::size_t at, bool forward);

// The text of the shown bytes [begin, end): what copying them should give.
std::string text_of(const WrappedText& wrapped, std::size_t begin, std::size_t end);

}  // namespace chirpex::ui
