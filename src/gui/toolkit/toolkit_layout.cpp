// SPDX-License-Identifier: GPL-2.0-or-later
// Layout regions and the window's panels.
#include <algorithm>
#include <cfloat>
#include <string>

#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::ui {

// Each end is moved half a pixel up and left before the library moves it back, so the stroke's
// centre lands on `a` and `b` themselves. A vertical line meant for x = 10.5 (the centre of pixel
// column 10) is passed as 10.0, and the library draws it at 10.5.
void add_line(ImDrawList* list, ImVec2 a, ImVec2 b, Color color, float width) {
    list->AddLine(ImVec2(a.x - 0.5F, a.y - 0.5F), ImVec2(b.x - 0.5F, b.y - 0.5F), to_u32(color),
                  width);
}

void add_outline_inside(ImDrawList* list, ImVec2 min, ImVec2 max, Color color, float radius,
                        float width) {
    // The library draws the stroke centred half a pixel inside the corners it is given. Moving the
    // corners in by width/2 - 0.5 leaves the stroke's outer edge on `min` and `max`. Width 1 gives
    // an inset of 0, which is the library's own outline, and width 3 gives 1, so the stroke is
    // centred at min + 1.5 and covers min to min + 3.
    const float inset = width / 2 - 0.5F;
    list->AddRect(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset),
                  to_u32(color), radius, 0, width);
}

// Only the grid uses `placed` after this: it counts the items in the current row, which end_row
// sets back to 0, and label compares it with wrap_column.
void place(Ui& ui) {
    switch (ui.layout) {
        case Layout::Vertical:
            break;
        // The first item of a row stays where the cursor already is, and every later one goes
        // beside the one before it.
        case Layout::Horizontal:
            if (ui.placed > 0) ImGui::SameLine();
            break;
        case Layout::Grid:
            // end_row only marks the row, so the library's next row is started here, before the
            // first cell of the next item, and never leaves an empty row at the end of the table.
            if (ui.row_ended) {
                ImGui::TableNextRow();
                ui.row_ended = false;
            }
            ImGui::TableNextColumn();
            break;
    }
    ++ui.placed;
}

Ui nested(const Ui& parent, Layout layout) {
    // A fresh region sharing the parent's context; set_min_width and set_min_size measure from its
    // origin.
    Ui ui;
    ui.context = parent.context;
    ui.layout = layout;
    ui.origin = from_im(ImGui::GetCursorScreenPos());
    return ui;
}

void row(Ui& ui, Body body) {
    place(ui);
    // The group makes the whole row one item to the parent region, so the parent places it and
    // spaces it as it would a single widget.
    ImGui::BeginGroup();
    Ui r = nested(ui, Layout::Horizontal);
    body(r);
    ImGui::EndGroup();
}

void grid(Ui& ui, std::string_view id, const GridLayout& layout, Body body) {
    place(ui);
    // Half the spacing on each side of a cell puts a full `spacing` between neighbouring cells: 8
    // points between columns become 4 on each side. NoPadOuterX keeps the outer cells flush with
    // the region's edges.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding,
                        ImVec2(layout.spacing.x / 2, layout.spacing.y / 2));
    ImGuiTableFlags flags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX;
    // A stretching column needs the table to take the available width (the region's, which
    // leaves out a scroll bar's lane only while the bar is shown).
    if (!layout.fill_width) flags |= ImGuiTableFlags_NoHostExtendX;
    if (layout.striped) flags |= ImGuiTableFlags_RowBg;
    const std::string name(id);
    // The library needs at least one column, so a count of 0 or less gives a one-column table.
    const int columns = std::max(layout.columns, 1);
    if (ImGui::BeginTable(name.c_str(), columns, flags)) {
        if (layout.fill_width) {
            // Every column fits its content except the last one, which stretches over the rest of
            // the width.
            for (int c = 0; c < columns; ++c) {
                ImGui::TableSetupColumn(nullptr, c + 1 < columns
                                                     ? ImGuiTableColumnFlags_WidthFixed
                                                     : ImGuiTableColumnFlags_WidthStretch);
            }
        }
        Ui g = nested(ui, Layout::Grid);
        // After place(), `placed` is the 1-based column of the item, so a label in the last,
        // stretching column wraps at the cell's edge.
        if (layout.fill_width) g.wrap_column = columns;
        body(g);
        ImGui::EndTable();
    }
    // The cell padding was pushed before BeginTable, so it is popped whether or not the table was
    // shown.
    ImGui::PopStyleVar();
}

void end_row(Ui& grid) {
    // The next place() starts a new table row, and the column count starts again from 0.
    grid.row_ended = true;
    grid.placed = 0;
}

bool collapsing(Ui& ui, std::string_view title, bool default_open, Body body) {
    place(ui);
    const std::string name(title);
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_NoAutoOpenOnLog;
    if (default_open) flags |= ImGuiTreeNodeFlags_DefaultOpen;
    const bool open = ImGui::TreeNodeEx(name.c_str(), flags);
    record_widget(ui.context, WidgetKind::Collapsing, title, {}, true, open);
    record_text(ui.context, title, {});
    // The library needs TreePop only for a node that reported itself open, so the body runs and
    // the pop happens only then.
    if (open) {
        Ui inside = nested(ui, Layout::Vertical);
        body(inside);
        ImGui::TreePop();
    }
    return open;
}

void frame(Ui& ui, const Frame& f, Body body) {
    place(ui);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    ImDrawListSplitter splitter;
    // The body draws on channel 1 first. The box behind it goes on channel 0 once its size is
    // known, and Merge puts channel 0 underneath.
    splitter.Split(draw_list, 2);
    splitter.SetCurrentChannel(draw_list, 1);

    const ImVec2 start = ImGui::GetCursorScreenPos();
    const Margin& m = f.inner_margin;
    ImGui::SetCursorScreenPos(ImVec2(start.x + m.left, start.y + m.top));
    ImGui::BeginGroup();
    {
        // The inset is scoped so that the content region comes back before EndGroup closes the
        // box's content.
        ContentInset inset(m.right, m.bottom);
        Ui inside = nested(ui, Layout::Vertical);
        body(inside);
    }
    ImGui::EndGroup();
    // Holding the box at least out to the top-left margins keeps an empty body from giving a box
    // smaller than its margins. With margins of 8 and an empty body, the box is 16 by 16.
    const ImVec2 content_max =
        ImMax(ImGui::GetItemRectMax(), ImVec2(start.x + m.left, start.y + m.top));
    const ImVec2 end(content_max.x + m.right, content_max.y + m.bottom);

    // The box itself is the item the region sees.
    ImGui::SetCursorScreenPos(start);
    // Going back to `start` and placing one dummy of the box's size makes the region see a single
    // item of that size.
    ImGui::Dummy(ImVec2(end.x - start.x, end.y - start.y));

    splitter.SetCurrentChannel(draw_list, 0);
    if (f.fill) draw_list->AddRectFilled(start, end, to_u32(*f.fill), f.corner_radius);
    if (f.stroke.width > 0) {
        add_outline_inside(draw_list, start, end, f.stroke.color, f.corner_radius, f.stroke.width);
    }
    splitter.Merge(draw_list);
}

void vertical_scroll(Ui& ui, std::string_view id, Body body) {
    place(ui);
    const std::string name(id);
    const ImVec2 size = ImGui::GetContentRegionAvail();
    // The child is left transparent so that the fill of the panel or frame around it shows
    // through.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // The library reads a zero or negative child size as a request for the remaining space, so
    // each axis is held at 1 or more.
    if (ImGui::BeginChild(name.c_str(), ImVec2(std::max(size.x, 1.0F), std::max(size.y, 1.0F)),
                          false)) {
        Ui inside = nested(ui, Layout::Vertical);
        body(inside);
    }
    // The library expects EndChild whatever BeginChild returned, and the colour is popped after
    // it.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

bool combo(Ui& ui, std::string_view id, std::string_view face_text, Body body) {
    place(ui);
    // With "##", the library shows no label and uses the id only to tell the combo apart.
    const std::string name = "##" + std::string(id);
    const std::string face(face_text);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Fits the face and its arrow; the floor of 100 keeps a short face from shrinking the
    // control below a comfortable target, and its open list below that width.
    const float width = std::max(100.0F, ImGui::CalcTextSize(face.c_str()).x +
                                             style.FramePadding.x * 2 + ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(width);
    const bool open = ImGui::BeginCombo(name.c_str(), face.c_str());
    record_widget(ui.context, WidgetKind::Combo, face_text, {}, true, open);
    record_text(ui.context, face_text, {});
    if (open) {
        Ui list = nested(ui, Layout::Vertical);
        body(list);
        ImGui::EndCombo();
    }
    return open;
}

void space(Ui& ui, float points) {
    // In a vertical region the gap is only cursor movement and counts as no item. In a row or a
    // grid it is a zero-height dummy, so it takes a place, and in a grid a cell.
    if (ui.layout == Layout::Vertical) {
        move_cursor_down(points);
        return;
    }
    place(ui);
    ImGui::Dummy(ImVec2(points, 0));
}

float available_width(const Ui& ui) {
    // After an item in a row, the cursor has already gone to the next line, so
    // GetContentRegionAvail would measure from the wrong place. The width is taken instead from
    // the right end of the last item plus the spacing. With the content region ending at 500 and
    // the last item ending at 300 with spacing 8, it gives 192.
    if (ui.layout == Layout::Horizontal && ui.placed > 0) {
        const float next = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
        return std::max(0.0F, ImGui::GetContentRegionMaxAbs().x - next);
    }
    return std::max(0.0F, ImGui::GetContentRegionAvail().x);
}

Vec2 available_size(const Ui& ui) {
    return {available_width(ui), std::max(0.0F, ImGui::GetContentRegionAvail().y)};
}

void set_min_width(Ui& ui, float width) {
    // The content reach is counted from the region's origin, so windows that fit their content
    // grow to hold at least this width.
    reach_at_least(ui.origin.x + width, std::nullopt);
}

void set_min_size(Ui& ui, Vec2 size) {
    reach_at_least(ui.origin.x + size.x, ui.origin.y + size.y);
}

// ---------------------------------------------------------------------------------------------
// Panels

namespace {

// The display area the panels of this frame have not taken yet.
ImRect& remaining_area(ToolkitContext& ctx) {
    LayerState& state = layer(ctx);
    // Starting at -1, the stored frame never matches the first frame, so the first panel call of
    // each frame resets the area to the whole display. The panels then carve pieces from it in the
    // order they are called.
    if (state.frame != ImGui::GetFrameCount()) {
        state.frame = ImGui::GetFrameCount();
        state.remaining = ImRect(ImVec2(0, 0), ImGui::GetIO().DisplaySize);
    }
    return state.remaining;
}

// One undecorated window over `area`, the body inside the frame's margin. Returns the height the
// content took, margins included.
float panel_window(ToolkitContext& ctx, const char* name, const ImRect& area, const Frame& f,
                   Body body) {
    ImGui::SetNextWindowPos(area.Min);
    ImGui::SetNextWindowSize(area.GetSize());
    // Zero padding and no border, because the margin is applied by hand below and the outline is
    // drawn inside the area after the body.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, f.corner_radius);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, f.fill ? to_vec4(*f.fill) : ImVec4(0, 0, 0, 0));
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
        ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::Begin(name, nullptr, flags);
    // Begin has already read these values, so they are popped straight away and do not reach the
    // body's widgets.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);

    const Margin& m = f.inner_margin;
    const ImVec2 start(area.Min.x + m.left, area.Min.y + m.top);
    ImGui::SetCursorScreenPos(start);
    ImGui::BeginGroup();
    {
        ContentInset inset(m.right, m.bottom);
        Ui ui;
        ui.context = &ctx;
        ui.origin = from_im(start);
        body(ui);
    }
    ImGui::EndGroup();
    // The group's bottom, measured from the top margin, is how tall the content really is, even
    // when the window is smaller and clips it.
    const float content_height = std::max(0.0F, ImGui::GetItemRectMax().y - start.y);
    if (f.stroke.width > 0) {
        add_outline_inside(ImGui::GetWindowDrawList(), area.Min, area.Max, f.stroke.color,
                           f.corner_radius, f.stroke.width);
    }
    // The window is left open; each caller draws its separator into it and then calls End.
    return content_height + m.top + m.bottom;
}

void separator(ImVec2 a, ImVec2 b, const Stroke& stroke) {
    // A stroke width of 0 or less draws no separator.
    if (stroke.width <= 0) return;
    add_line(ImGui::GetWindowDrawList(), a, b, stroke.color, stroke.width);
}

std::string panel_name(std::string_view id) {
    return "##panel_" + std::string(id);
}

}  // namespace

void side_panel_left(ToolkitContext& ctx, std::string_view id, float width, const Frame& f,
                     Body body) {
    ImRect& area = remaining_area(ctx);
    // A panel wider than what is left takes only what is left.
    const float w = std::min(width, area.GetWidth());
    const ImRect panel(area.Min, ImVec2(area.Min.x + w, area.Max.y));
    const std::string name = panel_name(id);
    panel_window(ctx, name.c_str(), panel, f, body);
    const Stroke& stroke = layer(ctx).visuals.noninteractive.bg_stroke;
    // The line's centre lies half its width inside the panel's edge: on the centres of the
    // panel's last pixel column for a 1-point line.
    const float x = panel.Max.x - stroke.width / 2;
    separator(ImVec2(x, panel.Min.y), ImVec2(x, panel.Max.y), stroke);
    ImGui::End();
    // Panels called later this frame start to the right of this one.
    area.Min.x = panel.Max.x;
}

void bottom_panel(ToolkitContext& ctx, std::string_view id, float min_height, const Frame& f,
                  Body body) {
    ImRect& area = remaining_area(ctx);
    LayerState& state = layer(ctx);
    auto known = state.panel_heights.find(id);
    // The height comes from the panel's measurement in an earlier frame. With none, min_height is
    // used, and either way it is clamped between min_height and the height still free.
    const float wanted = known == state.panel_heights.end() ? min_height : known->second;
    const float h = std::min(std::max(wanted, min_height), area.GetHeight());
    const ImRect panel(ImVec2(area.Min.x, area.Max.y - h), area.Max);
    const std::string name = panel_name(id);
    const float measured = panel_window(ctx, name.c_str(), panel, f, body);
    const Stroke& stroke = state.visuals.noninteractive.bg_stroke;
    // The separator lies along the top edge, half its width inside the panel.
    const float y = panel.Min.y + stroke.width / 2;
    separator(ImVec2(panel.Min.x, y), ImVec2(panel.Max.x, y), stroke);
    ImGui::End();
    area.Max.y = panel.Min.y;

    const float settled = std::max(measured, min_height);
    // If the content needed another height, that height is kept for the next frame, which is asked
    // for. For example, with min_height 40 and content measuring 64, the first frame draws at 40
    // and stores 64; the next draws at 64, measures 64 and asks for no more.
    if (known == state.panel_heights.end() || known->second != settled) {
        state.panel_heights[std::string(id)] = settled;
        state.needs_another_frame = true;  // draw once more at the new size
    }
}

void central_panel(ToolkitContext& ctx, const Frame& f, Body body) {
    ImRect& area = remaining_area(ctx);
    // The central panel takes everything the side and bottom panels left, so it is called after
    // them.
    panel_window(ctx, "##panel_central", area, f, body);
    ImGui::End();
    // Emptying the area leaves nothing for a panel called after the central one this frame.
    area.Min = area.Max;
}

}  // namespace chirpex::ui
