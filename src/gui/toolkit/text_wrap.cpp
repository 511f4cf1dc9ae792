// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/text_wrap.h"

#include <algorithm>
#include <cstdint>

namespace chirpex::ui {

namespace {

// Sentinel for a line that has no blank yet; SIZE_MAX can never be an offset into the shown copy.
constexpr std::size_t kNoBlank = SIZE_MAX;

// The code point at `i` and its length in bytes; a byte that starts no well-formed sequence is
// one U+FFFD.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    // Lead bytes 0x80..0xC1 get length 0: continuation bytes, and two-byte leads that could only
    // encode an ASCII value.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > s.size()) return {0xFFFD, 1};
    // `0x7F >> length` keeps the lead's payload bits. For "é" (C3 A9) the mask is 0x1F, so c
    // starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    return {c, length};
}

// The breaks at shown offsets in [begin, end).
auto breaks_in(const WrappedText& w, std::size_t begin, std::size_t end) {
    // Breaks are ascending by `at`, so the two lower bounds bracket exactly those with begin <= at
    // < end.
    const auto first =
        std::lower_bound(w.breaks.begin(), w.breaks.end(), begin,
                         [](const LayoutBreak& b, std::size_t at) { return b.at < at; });
    const auto last = std::lower_bound(
        first, w.breaks.end(), end, [](const LayoutBreak& b, std::size_t at) { return b.at < at; });
    return std::pair{first, last};
}

// Each inserted break is one extra byte of the shown copy, so subtracting this count from a shown
// offset gives the text offset.
std::size_t inserted_before(const WrappedText& w, std::size_t shown) {
    const auto [first, last] = breaks_in(w, 0, shown);
    return static_cast<std::size_t>(
        std::count_if(first, last, [](const LayoutBreak& b) { return b.inserted; }));
}

// The start of the UTF-8 character that ends at `end`.
std::size_t previous_character(std::string_view s, std::size_t end) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte; from 0 it returns 0.
    std::size_t i = end;
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
    }
    return i;
}

}  // namespace

WrappedText wrap_text(std::string_view text, float width,
                      const std::function<float(char32_t)>& advance) {
    WrappedText out;
    // Leaves room for about one inserted break per 16 bytes.
    out.shown.reserve(text.size() + text.size() / 16);
    float line = 0;                // width of the line being filled
    std::size_t line_start = 0;    // its first shown byte
    std::size_t blank = kNoBlank;  // its last blank, where it may break
    float after_blank = 0;         // width of what follows that blank
    const auto new_line = [&](std::size_t start, float taken) {
        line_start = start;
        line = taken;
        blank = kNoBlank;
        after_blank = 0;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto [c, length] = decode_at(text, i);
        if (c == U'\n') {
            out.shown += '\n';
            new_line(out.shown.size(), 0);
            i += length;
            continue;
        }
        const float a = advance(c);
        // Breaks only when the line already holds something, so a character wider than `width`
        // still gets a line of its own.
        if (line + a > width && out.shown.size() > line_start) {
            // A blank that overflows becomes the line feed itself and is consumed; it is not an
            // inserted byte.
            if (c == U' ') {
                out.breaks.push_back({out.shown.size(), false});
                out.shown += '\n';
                new_line(out.shown.size(), 0);
                i += length;
            } else if (blank != kNoBlank) {
                const std::size_t at = blank;
                out.shown[at] = '\n';
                out.breaks.push_back({at, false});
                new_line(at + 1, after_blank);
            } else {
                out.breaks.push_back({out.shown.size(), true});
                out.shown += '\n';
                new_line(out.shown.size(), 0);
            }
            // `i` has not advanced in the last two branches, so the same character is decoded
            // again and measured on the new line.
            continue;  // the character is placed on the new line
        }
        out.shown.append(text.substr(i, length));
        line += a;
        if (c == U' ') {
            blank = out.shown.size() - 1;
            after_blank = 0;
        } else if (blank != kNoBlank) {
            after_blank += a;
        }
        i += length;
    }
    return out;
}

// Clamps both ends so that begin <= end <= shown.size(). A blank shown as a line feed copies as a
// space again; an inserted break copies as nothing.
std::string text_of(const WrappedText& w, std::size_t begin, std::size_t end) {
    end = std::min(end, w.shown.size());
    begin = std::min(begin, end);
    std::string out;
    out.reserve(end - begin);
    auto [next, last] = breaks_in(w, begin, end);
    for (std::size_t i = begin; i < end; ++i) {
        if (next != last && next->at == i) {
            if (!next->inserted) out += ' ';
            ++next;
            continue;
        }
        out += w.shown[i];
    }
    return out;
}

Unwrapped unwrap_edit(const WrappedText& before, std::string_view edited, std::size_t cursor,
                      bool forward) {
    const std::string_view old = before.shown;
    cursor = std::min(cursor, edited.size());
    // The common ends around the edit; the unchanged end after it may not reach before the
    // cursor, which tells which of two equal neighbours was typed or removed.
    std::size_t tail = 0;
    // Limiting the tail to the bytes after the cursor places the edit. Old "aa", edited "aaa" with
    // cursor 2: tail stops at 1, head at 1, typed is the 'a' at 1.
    const std::size_t tail_limit = std::min(old.size(), edited.size() - cursor);
    while (tail < tail_limit && old[old.size() - 1 - tail] == edited[edited.size() - 1 - tail]) {
        ++tail;
    }
    std::size_t head = 0;
    // Subtracting the tail keeps head and tail from counting the same bytes.
    const std::size_t head_limit = std::min(old.size(), edited.size()) - tail;
    while (head < head_limit && old[head] == edited[head]) ++head;

    const std::size_t old_end = old.size() - tail;
    const std::string_view typed = edited.substr(head, edited.size() - tail - head);
    Unwrapped out;
    out.text = text_of(before, 0, head);
    const auto [first, last] = breaks_in(before, head, old_end);
    // True when nothing was typed and every removed shown byte is an inserted break.
    const bool only_a_break =
        typed.empty() && old_end > head &&
        static_cast<std::size_t>(last - first) == old_end - head &&
        std::all_of(first, last, [](const LayoutBreak& b) { return b.inserted; });
    std::string rest = text_of(before, old_end, old.size());
    if (only_a_break) {
        if (forward) {
            // Forward deletes the first character after the edit, backward the last one before it.
            // The cursor ends where the removed character was.
            if (!rest.empty()) rest.erase(0, decode_at(rest, 0).second);
        } else {
            out.text.erase(previous_character(out.text, out.text.size()));
        }
        out.cursor = out.text.size();
    } else {
        out.text += typed;
        out.cursor = out.text.size();
    }
    out.text += rest;
    return out;
}

std::size_t text_position(const WrappedText& w, std::size_t shown) {
    shown = std::min(shown, w.shown.size());
    return shown - inserted_before(w, shown);
}

std::size_t cursor_step(const WrappedText& w, std::size_t before, std::size_t after) {
    before = std::min(before, w.shown.size());
    after = std::min(after, w.shown.size());
    // If the step did not move, or moved the text position, it stands. Otherwise only an inserted
    // break was crossed. Shown "abc\ndef" with a break inserted at 3: stepping right from 3 to 4
    // leaves text position 3, so the result is 5.
    if (after == before || text_position(w, after) != text_position(w, before)) return after;
    if (after < before) return previous_character(w.shown, after);
    return after < w.shown.size() ? after + decode_at(w.shown, after).second : after;
}

std::size_t word_start(std::string_view text, std::size_t at, bool forward) {
    // The library's editor's separators.
    const auto separator = [](char32_t c) {
        return c == U' ' || c == U'\t' || c == 0x3000 || c == U',' || c == U';' || c == U'(' ||
               c == U')' || c == U'{' || c == U'}' || c == U'[' || c == U']' || c == U'|' ||
               c == U'\n' || c == U'\r';
    };
    // Position 0, or a non-separator right after a separator.
    const auto starts_word = [&](std::size_t i) {
        return i == 0 || (separator(decode_at(text, previous_character(text, i)).first) &&
                          !separator(decode_at(text, i).first));
    };
    at = std::min(at, text.size());
    if (forward) {
        if (at == text.size()) return at;
        // Steps past the character at `at` first, so a word starting at `at` itself is not
        // returned.
        std::size_t i = at + decode_at(text, at).second;
        while (i < text.size() && !starts_word(i)) i += decode_at(text, i).second;
        return i;
    }
    if (at == 0) return 0;
    std::size_t i = previous_character(text, at);
    while (i > 0 && !starts_word(i)) i = previous_character(text, i);
    return i;
}

std::size_t shown_position(const WrappedText& w, std::size_t text) {
    std::size_t shown = text;
    // `shown - text` is the number of inserted breaks passed so far. A break whose text position
    // equals `text` is still passed: text 3 with a break inserted at 3 gives shown 4, the start of
    // the next line.
    for (const LayoutBreak& b : w.breaks) {
        if (!b.inserted) continue;
        // The break's own text position is where it stands less the inserted breaks before it.
        if (b.at - (shown - text) > text) break;
        ++shown;
    }
    return std::min(shown, w.shown.size());
}

}  // namespace chirpex::ui
