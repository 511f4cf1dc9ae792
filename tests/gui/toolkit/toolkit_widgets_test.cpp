// SPDX-License-Identifier: GPL-2.0-or-later
// The toolkit's widgets as the window's users see them: what a pointer does to their look, how
// the multi-line editor lays out what is typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui/toolkit/toolkit.h"
#include "gui/toolkit/toolkit_internal.h"
#include "gui/toolkit/ui_driver.h"

namespace chirpex {
namespace {

using test::UiDriver;
using ui::WidgetKind;

ui::Vec2 centre(const ui::WidgetRecord& w) {
    return w.rect.center();
}

ui::Color pixel_at(const UiDriver& d, ui::Vec2 p) {
    return d.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
}

// A selected value shows its selection while the pointer rests on it; only an unselected one
// takes the hover fill.
TEST(Selectable, AHoveredSelectedValueKeepsItsSelectionColour) {
    UiDriver d;
    int chosen = 0;
    d.run_card([&](ui::Ui& ui) {
        ui::row(ui, [&](ui::Ui& r) {
            ui::selectable_value(r, chosen, 0, "Binary to audio");
            ui::selectable_value(r, chosen, 1, "Audio to binary");
        });
    });
    const ui::WidgetRecord selected = d.get("Binary to audio", WidgetKind::Selectable);
    const ui::WidgetRecord other = d.get("Audio to binary", WidgetKind::Selectable);
    // Above the text's glyphs: the fill alone.
    const auto inside = [](const ui::WidgetRecord& w) {
        return ui::Vec2{w.rect.center().x, w.rect.min.y + 3};
    };
    const ui::Visuals look = ui::visuals(d.context());
    const ui::Color selection = look.selection_bg;
    EXPECT_EQ(pixel_at(d, inside(selected)), selection);

    d.hover(centre(other), 2);
    EXPECT_EQ(pixel_at(d, inside(other)), look.hovered.weak_bg_fill);
    EXPECT_EQ(pixel_at(d, inside(selected)), selection);

    d.hover(centre(selected), 2);
    const ui::Color hovered = pixel_at(d, inside(selected));
    EXPECT_NE(hovered, look.hovered.weak_bg_fill);
    // The selection's colour, brightened: no channel darker, blue still the strongest.
    EXPECT_GE(hovered.r, selection.r);
    EXPECT_GE(hovered.g, selection.g);
    EXPECT_GE(hovered.b, selection.b);
    EXPECT_GT(hovered.b, hovered.r);
    EXPECT_GT(hovered.b, hovered.g);
    EXPECT_EQ(chosen, 0);
}

// What is typed into the multi-line editor wraps at its width: the start of a long line stays in
// sight, and the text gets no line break that was not typed.
TEST(TextEditMultiline, WrapsAtItsWidthWithoutChangingTheText) {
    const std::string words =
        "Chirpex sends whatever you type here as tones, one chunk of bits to each tone, and this "
        "line is long";
    const std::string unbroken(130, 'x');
    for (const std::string& typed : {words, unbroken}) {
        SCOPED_TRACE(typed);
        UiDriver d;
        std::string text;
        bool changed = false;
        d.run_card([&](ui::Ui& ui) {
            ui::TextEdit options;
            options.width = 300;
            changed = ui::text_edit_multiline(ui, text, options) || changed;
        });
        const ui::WidgetRecord editor = d.get("", WidgetKind::TextEdit);
        // In pieces, so that each piece is read against the layout the last one left.
        d.type_into(editor, typed.substr(0, 40));
        for (std::size_t at = 40; at < typed.size(); at += 30) d.type(typed.substr(at, 30));
        EXPECT_TRUE(changed);
        EXPECT_EQ(text, typed);

        const ui::WidgetRecord shown = d.get("", WidgetKind::TextEdit);
        EXPECT_EQ(shown.value, typed);
        EXPECT_NE(shown.shown.find('\n'), std::string::npos) << shown.shown;
        const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetActiveID());
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->ScrollX, 0.0F) << "the line scrolled sideways";

        // Copying takes the text as typed; pasting it over everything gives it back unchanged.
        d.press_key(ImGuiKey_A, true);
        d.press_key(ImGuiKey_C, true);
        EXPECT_EQ(std::string(ImGui::GetClipboardText()), typed);
        d.press_key(ImGuiKey_V, true);
        EXPECT_EQ(text, typed);

        // A return typed now is the text's own, and the text goes on after it.
        d.type("\nend");
        EXPECT_EQ(text, typed + "\nend");

        // Escape puts back the text that the editor had when it was entered, blanks and all.
        d.press_key(ImGuiKey_Escape);
        EXPECT_EQ(text, "");
        d.type_into(d.get("", WidgetKind::TextEdit), typed);
        EXPECT_EQ(text, typed);
        d.click_at({600, 700});  // elsewhere: the editor lets go and keeps the text
        EXPECT_EQ(text, typed);
        d.type_into(d.get("", WidgetKind::TextEdit), "!");
        EXPECT_EQ(text.size(), typed.size() + 1);
        d.press_key(ImGuiKey_Escape);
        EXPECT_EQ(text, typed);
    }
}

using test::Key;

// A line of the layout as offsets into the text: [start, end), its break not included.
struct ShownLine {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The lines of an ASCII text as its shown copy lays it out: a line feed of the copy is the text's
// own, a blank of the text shown as a break, or a break between two characters of the text.
std::vector<ShownLine> shown_lines(const std::string& text, const std::string& shown) {
    std::vector<ShownLine> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    for (const char c : shown) {
        if (c != '\n') {
            ++i;
            continue;
        }
        lines.push_back({start, i});
        if (i < text.size() && (text[i] == '\n' || text[i] == ' ')) ++i;
        start = i;
    }
    lines.push_back({start, text.size()});
    return lines;
}

// A field that does not wrap, over the same text: the cursor and the selection's other end are
// offsets into the text, one key moves or removes one character of it. The lines are the
// editor's, only for the keys that go by line (Home, End, Up, Down), and the cursor is on the line
// it moved along where one offset ends one line and starts the next.
struct FieldModel {
    std::string text;
    std::vector<ShownLine> lines;
    std::size_t cursor = 0;
    std::size_t anchor = 0;
    std::size_t line = 0;
    std::optional<std::size_t> column;  // kept from one Up or Down to the next

    bool holds(std::size_t l, std::size_t at) const {
        return lines[l].start <= at && at <= lines[l].end;
    }
    void find_line(bool downstream) {
        if (holds(line, cursor) && !downstream) return;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (holds(l, cursor)) line = l;
            if (holds(l, cursor) && !downstream) break;
        }
    }
    void erase_selection() {
        const std::size_t from = std::min(cursor, anchor);
        text.erase(from, std::max(cursor, anchor) - from);
        cursor = anchor = from;
    }
    // Word moves go to the start of a word: a character after a blank (the only separator in
    // these texts) or the text's ends.
    bool starts_word(std::size_t at) const {
        return at == 0 || at == text.size() || (text[at - 1] == ' ' && text[at] != ' ');
    }
    std::size_t word_start(bool forward) const {
        std::size_t at = cursor;
        if (forward ? at == text.size() : at == 0) return at;
        do {
            at = forward ? at + 1 : at - 1;
        } while (!starts_word(at));
        return at;
    }
    void press(Key key, bool ctrl, bool shift) {
        const bool selection = cursor != anchor;
        const bool vertical = key == Key::Up || key == Key::Down;
        if (!vertical) column.reset();
        switch (key) {
            case Key::Left:
            case Key::Right:
                if (selection && !shift) {
                    cursor = key == Key::Left ? std::min(cursor, anchor) : std::max(cursor, anchor);
                } else if (ctrl) {
                    cursor = word_start(key == Key::Right);
                } else if (key == Key::Left && cursor > 0) {
                    --cursor;
                } else if (key == Key::Right && cursor < text.size()) {
                    ++cursor;
                }
                find_line(false);
                break;
            case Key::Home:
                cursor = ctrl ? 0 : lines[line].start;
                if (ctrl) line = 0;
                break;
            case Key::End:
                cursor = ctrl ? text.size() : lines[line].end;
                if (ctrl) line = lines.size() - 1;
                break;
            case Key::Up:
            case Key::Down: {
                if (!column) column = cursor - lines[line].start;
                if (key == Key::Up ? line == 0 : line + 1 == lines.size()) break;
                line = key == Key::Up ? line - 1 : line + 1;
                cursor = lines[line].start + std::min(*column, lines[line].end - lines[line].start);
                break;
            }
            case Key::Backspace:
            case Key::Delete:
                if (selection) {
                    erase_selection();
                } else if (key == Key::Backspace && ctrl) {
                    const std::size_t from = word_start(false);
                    text.erase(from, cursor - from);
                    cursor = from;
                } else if (key == Key::Backspace && cursor > 0) {
                    text.erase(--cursor, 1);
                } else if (key == Key::Delete && cursor < text.size()) {
                    text.erase(cursor, 1);
                }
                anchor = cursor;
                return;
            default:
                break;
        }
        if (!shift) anchor = cursor;
    }
    void type(const std::string& typed) {
        erase_selection();
        text.insert(cursor, typed);
        cursor = anchor = cursor + typed.size();
    }
};

struct Press {
    Key key;
    bool ctrl = false;
    bool shift = false;
};

// Every key at a break that the layout put into a long word and at a blank it shows as a break
// acts on the text as it would in a field that does not wrap; `#` typed at the end shows where
// the cursor (or the selection it replaces) is.
TEST(TextEditMultiline, KeysAtTheLayoutsBreaksActOnTheTextAsWithoutThem) {
    const std::string text =
        "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"
        " alpha beta gamma delta epsilon zeta eta theta iota kappa";
    const Press home{Key::Home, true}, end{Key::End, true};
    const Press left{Key::Left}, right{Key::Right}, shift_left{Key::Left, false, true},
        shift_right{Key::Right, false, true};
    const Press line_start{Key::Home}, line_end{Key::End}, up{Key::Up}, down{Key::Down};
    const Press backspace{Key::Backspace}, del{Key::Delete};
    const Press word_left{Key::Left, true}, word_right{Key::Right, true},
        shift_word_left{Key::Left, true, true}, shift_word_right{Key::Right, true, true},
        word_backspace{Key::Backspace, true};
    struct Case {
        const char* name;
        std::vector<Press> keys;
    };
    const std::vector<Case> cases = {
        // The first line ends at a break inside the word, the second starts there.
        {"left from the start of a broken word's line", {home, down, line_start, left}},
        {"left twice", {home, down, line_start, left, left}},
        {"left then right", {home, down, line_start, left, right}},
        {"right from the end of a broken word's line", {home, line_end, right}},
        {"right twice", {home, line_end, left, right, right}},
        {"left from the end of a broken word's line", {home, line_end, left}},
        {"shift left across the break", {home, down, line_start, shift_left}},
        {"shift left twice and back",
         {home, down, line_start, shift_left, shift_left, shift_right}},
        {"shift right across the break", {home, line_end, shift_right}},
        {"shift right from before the break", {home, line_end, left, shift_right, shift_right}},
        {"left ends a selection across the break", {home, line_end, shift_right, left}},
        {"right ends a selection across the break", {home, down, line_start, shift_left, right}},
        {"backspace at the start of a broken word's line", {home, down, line_start, backspace}},
        {"delete at the start of a broken word's line", {home, down, line_start, del}},
        {"backspace at the end of a broken word's line", {home, line_end, backspace}},
        {"delete at the end of a broken word's line", {home, line_end, del}},
        {"home from the end of a line", {home, line_end, line_start}},
        {"end at the start of the next line", {home, down, line_start, line_end}},
        {"home after stepping back over the break", {home, down, right, left, left, line_start}},
        {"down and up at the end of a line", {home, line_end, down, up}},
        {"up from inside the next line", {home, down, right, right, up}},
        {"down twice through the word", {home, right, down, down}},
        {"many lefts over every break", std::vector<Press>(60, left)},
        {"many rights from the start",
         [&] {
             std::vector<Press> keys{home};
             keys.insert(keys.end(), 90, right);
             return keys;
         }()},
        // A word move goes over the whole broken word, not to the layout's break in it.
        {"word right over a broken word", {home, word_right}},
        {"word right from its second line", {home, down, right, word_right}},
        {"word left from after the word", {home, down, down, line_start, word_right, word_left}},
        {"word left from its second line", {home, down, right, word_left}},
        {"word left at the break", {home, down, line_start, word_left}},
        {"shift word right selects the broken word", {home, shift_word_right}},
        {"shift word left from after it",
         {home, down, down, line_end, shift_word_left, shift_word_left}},
        {"word backspace in a broken word", {home, down, right, word_backspace}},
        {"word backspace at the break", {home, line_end, word_backspace}},
        {"word moves over blanks", {end, word_left, word_left, word_left, word_right}},
        // The last lines are words; each break of theirs is a blank of the text. (Up from the very
        // end of a text goes to the start of its last line, in the library's editor as it is.)
        {"left from the start of a line after a blank", {end, line_start, left}},
        {"right from the end of a line before a blank", {end, line_start, up, line_end, right}},
        {"shift left over a blank", {end, line_start, shift_left}},
        {"shift right over a blank", {end, line_start, up, line_end, shift_right}},
        {"backspace after a blank", {end, line_start, backspace}},
        {"delete before a blank", {end, line_start, up, line_end, del}},
        {"home and end around a blank", {end, line_start, left, line_start, line_end}},
        {"up and down over a blank", {end, line_start, up, down}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiDriver d;
        std::string typed;
        d.run_card([&](ui::Ui& ui) {
            ui::TextEdit options;
            options.width = 260;
            options.style.family = ui::Family::Monospace;
            options.style.size = 13;
            ui::text_edit_multiline(ui, typed, options);
        });
        d.type_into(d.get("", WidgetKind::TextEdit), text);
        ASSERT_EQ(typed, text);
        FieldModel model;
        model.text = text;
        model.lines = shown_lines(text, d.get("", WidgetKind::TextEdit).shown);
        model.cursor = model.anchor = text.size();
        model.find_line(true);
        ASSERT_GE(model.lines.size(), 4U) << d.get("", WidgetKind::TextEdit).shown;
        ASSERT_NE(model.lines[0].end, model.lines[1].start - 1) << "no break inside the word";
        for (const Press& p : c.keys) {
            d.press(p.key, p.ctrl, p.shift);
            model.press(p.key, p.ctrl, p.shift);
            if (model.text != typed) {
                ASSERT_EQ(typed, model.text);
                model.lines = shown_lines(typed, d.get("", WidgetKind::TextEdit).shown);
                model.find_line(true);
            }
        }
        d.type("#");
        model.type("#");
        EXPECT_EQ(typed, model.text) << d.get("", WidgetKind::TextEdit).shown;
    }
}

// Undo and redo go through the user's edits one by one, also when each of them laid the text out
// anew.
TEST(TextEditMultiline, UndoAndRedoStepThroughTheEditsAsTheLayoutChanges) {
    UiDriver d;
    std::string text;
    d.run_card([&](ui::Ui& ui) {
        ui::TextEdit options;
        options.width = 260;
        ui::text_edit_multiline(ui, text, options);
    });
    std::vector<std::string> states{""};
    d.type_into(d.get("", WidgetKind::TextEdit), "abcdefghijklmnopqrstuvwxyz");
    states.push_back(text);
    for (const char* more : {"0123456789ABCDEF", "GHIJ", " klm nop", " qrstuvw xyz"}) {
        d.type(more);
        states.push_back(text);
    }
    d.press(Key::Home, true);
    d.press(Key::Down);
    d.press(Key::Home);
    d.press(Key::Backspace);  // at the break inside the long word
    states.push_back(text);
    d.press(Key::End);
    d.press(Key::Delete);
    states.push_back(text);
    d.press(Key::A, true);
    d.type("!");  // over everything
    states.push_back(text);
    ASSERT_EQ(text, "!");
    for (std::size_t i = states.size() - 1; i-- > 0;) {
        d.press(Key::Z, true);
        EXPECT_EQ(text, states[i]) << "undo to step " << i;
    }
    d.press(Key::Z, true);
    EXPECT_EQ(text, "") << "nothing before the first edit";
    for (std::size_t i = 1; i < states.size(); ++i) {
        d.press(i % 2 == 0 ? Key::Y : Key::Z, true, i % 2 != 0);
        EXPECT_EQ(text, states[i]) << "redo to step " << i;
    }
    d.press(Key::Y, true);
    EXPECT_EQ(text, "!") << "nothing after the last edit";
    // A new edit after an undo ends what could be redone.
    d.press(Key::Z, true);
    d.press(Key::Z, true);
    d.press(Key::End, true);
    d.type("?");
    EXPECT_EQ(text, states[states.size() - 3] + "?");
    d.press(Key::Y, true);
    EXPECT_EQ(text, states[states.size() - 3] + "?");
    d.press(Key::Z, true);
    EXPECT_EQ(text, states[states.size() - 3]);
}

}  // namespace
}  // namespace chirpex
