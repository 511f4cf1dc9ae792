// SPDX-License-Identifier: GPL-2.0-or-later
// The look (colours, rounding) and the spacing, and how they land in the library's style.
#include <algorithm>

#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::ui {

Visuals dark_visuals() {
    // Fields not set here keep the defaults of Visuals itself.
    Visuals v;
    v.text_color = rgb(0xB4B4B4);
    v.weak_text_color = rgb(0x787878);
    v.panel_fill = rgb(0x1B1B1B);
    v.window_fill = rgb(0x1E1E1E);
    v.extreme_bg_color = rgb(0x0A0A0A);
    v.faint_bg_color = rgb(0x202020);
    v.selection_bg = rgb(0x2B5A8A);
    v.hyperlink_color = rgb(0x5AAAFF);
    v.noninteractive = {rgb(0x1B1B1B), rgb(0x1B1B1B), {1, rgb(0x3C3C3C)}, {1, rgb(0x8C8C8C)}, 2};
    v.inactive = {rgb(0x3C3C3C), rgb(0x2D2D2D), {0, rgb(0x000000)}, {1, rgb(0xB4B4B4)}, 2};
    v.hovered = {rgb(0x464646), rgb(0x464646), {1, rgb(0x969696)}, {1.5F, rgb(0xF0F0F0)}, 3};
    v.active = {rgb(0x373737), rgb(0x373737), {1, rgb(0xFFFFFF)}, {2, rgb(0xFFFFFF)}, 2};
    v.open = {rgb(0x1B1B1B), rgb(0x2D2D2D), {1, rgb(0x3C3C3C)}, {1, rgb(0xD2D2D2)}, 2};
    return v;
}

Color selected_hover_fill(const Visuals& v) {
    // An eighth of the way towards white: visibly livelier, still the selection's colour.
    const auto lift = [](std::uint8_t c) {
        // This adds an eighth of the distance to 255, rounded by the +4, and never goes past 255.
        // For a channel of 40, (255 - 40 + 4) / 8 = 27 gives 67, and for 255 it adds 0. Alpha is
        // kept.
        return static_cast<std::uint8_t>(c + (255 - c + 4) / 8);
    };
    const Color c = v.selection_bg;
    return {lift(c.r), lift(c.g), lift(c.b), c.a};
}

void apply_visuals(const Visuals& v) {
    ImGuiStyle& style = ImGui::GetStyle();
    ImVec4* c = style.Colors;
    // The override, when set, beats the normal text colour, as it does in text_color().
    const Color text = v.override_text_color.value_or(v.text_color);
    c[ImGuiCol_Text] = to_vec4(text);
    c[ImGuiCol_TextDisabled] = to_vec4(v.weak_text_color);
    c[ImGuiCol_WindowBg] = to_vec4(v.panel_fill);
    c[ImGuiCol_ChildBg] = to_vec4(v.panel_fill);
    c[ImGuiCol_PopupBg] = to_vec4(v.window_fill);
    c[ImGuiCol_Border] = to_vec4(v.noninteractive.bg_stroke.color);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = to_vec4(v.inactive.bg_fill);
    c[ImGuiCol_FrameBgHovered] = to_vec4(v.hovered.bg_fill);
    c[ImGuiCol_FrameBgActive] = to_vec4(v.active.bg_fill);
    c[ImGuiCol_Button] = to_vec4(v.inactive.weak_bg_fill);
    c[ImGuiCol_ButtonHovered] = to_vec4(v.hovered.weak_bg_fill);
    c[ImGuiCol_ButtonActive] = to_vec4(v.active.weak_bg_fill);
    // Selected selectables and open headers show the selection colour, while hovered and pressed
    // ones take the widget states' fills.
    c[ImGuiCol_Header] = to_vec4(v.selection_bg);
    c[ImGuiCol_HeaderHovered] = to_vec4(v.hovered.weak_bg_fill);
    c[ImGuiCol_HeaderActive] = to_vec4(v.active.weak_bg_fill);
    c[ImGuiCol_CheckMark] = to_vec4(v.inactive.fg_stroke.color);
    c[ImGuiCol_SliderGrab] = to_vec4(v.inactive.fg_stroke.color);
    c[ImGuiCol_SliderGrabActive] = to_vec4(v.active.fg_stroke.color);
    c[ImGuiCol_ScrollbarBg] = to_vec4(v.extreme_bg_color);
    c[ImGuiCol_ScrollbarGrab] = to_vec4(v.inactive.bg_fill);
    c[ImGuiCol_ScrollbarGrabHovered] = to_vec4(v.hovered.bg_fill);
    c[ImGuiCol_ScrollbarGrabActive] = to_vec4(v.active.bg_fill);
    c[ImGuiCol_Separator] = to_vec4(v.noninteractive.bg_stroke.color);
    c[ImGuiCol_TextSelectedBg] = to_vec4(v.selection_bg);
    c[ImGuiCol_PlotHistogram] = to_vec4(v.selection_bg);
    // Plain rows stay transparent, so a striped table tints only every other row.
    c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableRowBgAlt] = to_vec4(v.faint_bg_color);
    c[ImGuiCol_TableBorderLight] = to_vec4(v.noninteractive.bg_stroke.color);
    c[ImGuiCol_TableBorderStrong] = to_vec4(v.noninteractive.bg_stroke.color);
    c[ImGuiCol_NavHighlight] = to_vec4(v.selection_bg);

    style.FrameRounding = v.inactive.corner_radius;
    style.GrabRounding = v.inactive.corner_radius;
    style.ScrollbarRounding = v.inactive.corner_radius;
    style.WindowRounding = v.noninteractive.corner_radius;
    style.ChildRounding = v.noninteractive.corner_radius;
    style.PopupRounding = v.noninteractive.corner_radius;
    // Windows, children and frames get no library border, because the panels and frames draw their
    // own outlines. Popups keep a border as wide as the noninteractive stroke.
    style.WindowBorderSize = 0;
    style.ChildBorderSize = 0;
    style.PopupBorderSize = v.noninteractive.bg_stroke.width;
    style.FrameBorderSize = 0;
}

void apply_spacing(const Spacing& s) {
    ImGuiStyle& style = ImGui::GetStyle();
    style.ItemSpacing = to_im(s.item_spacing);
    // The library has one padding for every framed widget; it also sets their height.
    style.FramePadding = ImVec2(
        s.button_padding.x, std::max(s.button_padding.y, (s.interact_size.y - body_text_size) / 2));
    style.GrabMinSize = std::max(10.0F, s.interact_size.y / 2);
}

void set_visuals(ToolkitContext& ctx, const Visuals& visuals) {
    // Stored in the layer, which is created on first use, and written into the library's style, so
    // that the two agree.
    layer(ctx).visuals = visuals;
    apply_visuals(visuals);
}

Visuals visuals(const ToolkitContext& ctx) {
    // Without a layer this returns the defaults and creates nothing, so the library's style stays
    // as it is.
    return ctx.layer ? ctx.layer->visuals : dark_visuals();
}

Spacing spacing(const ToolkitContext& ctx) {
    return ctx.layer ? ctx.layer->spacing : Spacing{};
}

void set_spacing(ToolkitContext& ctx, const Spacing& s) {
    layer(ctx).spacing = s;
    apply_spacing(s);
}

}  // namespace chirpex::ui
