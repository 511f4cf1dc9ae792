// SPDX-License-Identifier: GPL-2.0-or-later
// The toolkit's widgets as the window's users see them: what a pointer does to their look, how
// the multi-line editor lays out what is typed.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace chirpex
