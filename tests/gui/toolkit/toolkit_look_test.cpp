// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/toolkit/toolkit.h"
#include "gui/toolkit/ui_driver.h"

namespace chirpex::test {
namespace {

// Every colour of the record set apart from every other, so that a field that lands in the
// wrong slot of the library's style, or in none, shows.
ui::Visuals distinct_visuals() {
    // Starts from the dark look, so any field not set here keeps its default. Each value below
    // differs from every other in all three channels.
    ui::Visuals v = ui::dark_visuals();
    v.override_text_color = ui::rgb(0x010203);
    v.panel_fill = ui::rgb(0x040506);
    v.window_fill = ui::rgb(0x070809);
    v.extreme_bg_color = ui::rgb(0x0A0B0C);
    v.faint_bg_color = ui::rgb(0x0D0E0F);
    v.selection_bg = ui::rgb(0x101112);
    v.noninteractive.bg_stroke.color = ui::rgb(0x131415);
    v.inactive.bg_fill = ui::rgb(0x161718);
    v.inactive.weak_bg_fill = ui::rgb(0x191A1B);
    v.hovered.bg_fill = ui::rgb(0x1C1D1E);
    v.hovered.weak_bg_fill = ui::rgb(0x1F2021);
    v.active.bg_fill = ui::rgb(0x222324);
    v.active.weak_bg_fill = ui::rgb(0x252627);
    // The foreground stroke of an inactive widget is expected in the check mark's slot.
    v.inactive.fg_stroke.color = ui::rgb(0x28292A);
    return v;
}

// A frame is run before the style is read, so the record has been applied by then. selection_bg
// and hovered.weak_bg_fill each appear in two slots, so one field feeding several slots is checked
// as well.
TEST(ToolkitLook, TheRecordLandsInTheStyleTheLibraryDrawsWith) {
    UiDriver driver;
    const ui::Visuals v = distinct_visuals();
    ui::set_visuals(driver.context(), v);
    driver.run_card([](ui::Ui& ui) { ui::label(ui, "x"); });
    const struct {
        const char* what;
        ImGuiCol slot;
        ui::Color colour;
    } cases[] = {
        {"text", ImGuiCol_Text, *v.override_text_color},
        {"window background", ImGuiCol_WindowBg, v.panel_fill},
        {"pop-up background", ImGuiCol_PopupBg, v.window_fill},
        {"scroll bar track", ImGuiCol_ScrollbarBg, v.extreme_bg_color},
        {"striped row", ImGuiCol_TableRowBgAlt, v.faint_bg_color},
        {"header", ImGuiCol_Header, v.selection_bg},
        {"text selection", ImGuiCol_TextSelectedBg, v.selection_bg},
        {"border", ImGuiCol_Border, v.noninteractive.bg_stroke.color},
        {"frame", ImGuiCol_FrameBg, v.inactive.bg_fill},
        {"hovered frame", ImGuiCol_FrameBgHovered, v.hovered.bg_fill},
        {"active frame", ImGuiCol_FrameBgActive, v.active.bg_fill},
        {"button", ImGuiCol_Button, v.inactive.weak_bg_fill},
        {"hovered button", ImGuiCol_ButtonHovered, v.hovered.weak_bg_fill},
        {"active button", ImGuiCol_ButtonActive, v.active.weak_bg_fill},
        {"hovered header", ImGuiCol_HeaderHovered, v.hovered.weak_bg_fill},
        {"check mark", ImGuiCol_CheckMark, v.inactive.fg_stroke.color},
    };
    // Each slot is packed to 8 bits per channel and compared with the record's channels, alpha
    // included, so any slot that kept another colour shows by name.
    const ImGuiStyle& style = ImGui::GetStyle();
    for (const auto& c : cases) {
        EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[c.slot]),
                  IM_COL32(c.colour.r, c.colour.g, c.colour.b, c.colour.a))
            << c.what;
    }
}

}  // namespace
}  // namespace chirpex::test
