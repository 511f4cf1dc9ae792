// SPDX-License-Identifier: GPL-2.0-or-later
// What the toolkit layer's units share: the per-window layer state and small conversions. Only
// the toolkit units and the shell include this.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/toolkit/edit_history.h"
#include "gui/toolkit/recorder.h"
#include "gui/toolkit/text_wrap.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex::ui {

struct BakedFont {
    Family family = Family::Proportional;
    float size = body_text_size;
    ImFont* font = nullptr;
};

// Fonts baked into an atlas before the window's context exists.
struct FontsBakedAhead {
    FontDefinitions definitions;
    std::vector<BakedFont> baked;
};

struct LayerState {
    Visuals visuals;
    Spacing spacing;
    // The installed definitions: the atlas refers to their bytes without owning them.
    FontDefinitions fonts;
    std::vector<BakedFont> baked;
    // What the context's atlas already holds, taken by the first install of the same definitions.
    std::optional<FontsBakedAhead> baked_ahead;
    bool fonts_changed = false;        // the renderer must upload the atlas again
    bool needs_another_frame = false;  // the layout settles only in the next frame

    // Panel layout of the frame in progress.
    int frame = -1;
    ImRect remaining;
    std::map<std::string, float, std::less<>> panel_heights;  // bottom panels' measured heights

    // Per wrapping editor, the shown copy that the library's editor holds now (what an edit in
    // the next frame is read against) and the one it took in when it became active (what
    // Escape goes back to); where its cursor was left in the last frame; its undo steps, and the
    // text they lead up to (a text changed from outside has none).
    struct WrappedEditor {
        WrappedText held;
        WrappedText initial;
        std::size_t cursor = 0;  // shown position
        bool selection = false;
        EditHistory history;
        std::string history_text;
    };
    std::map<ImGuiID, WrappedEditor> wrapped_editors;
};

// A new atlas holding every family of the definitions at every baked size. It needs no GUI context,
// so it may be made on another thread while none exists (the library's allocation counter belongs
// to the context). No `ahead` and an empty atlas when the fonts would not bake.
struct AtlasBakedAhead {
    std::unique_ptr<ImFontAtlas> atlas;
    std::optional<FontsBakedAhead> ahead;
};
AtlasBakedAhead bake_atlas_ahead(const FontDefinitions& definitions);

// The context's layer state, made (with the dark look and the default spacing applied to the
// current style) on first use.
LayerState& layer(ToolkitContext& ctx);

void apply_visuals(const Visuals& visuals);
void apply_spacing(const Spacing& spacing);

// The baked font nearest to the style's family and size; the library's default when none is.
ImFont* font_for(const ToolkitContext* ctx, Family family, float size);
inline float resolved_size(const TextStyle& style) {
    return style.size > 0 ? style.size : body_text_size;
}
Color text_color(const ToolkitContext* ctx, const TextStyle& style);

inline ImVec2 to_im(Vec2 v) {
    return {v.x, v.y};
}
inline Vec2 from_im(ImVec2 v) {
    return {v.x, v.y};
}
inline ImU32 to_u32(Color c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}
inline ImVec4 to_vec4(Color c) {
    return {static_cast<float>(c.r) / 255.0F, static_cast<float>(c.g) / 255.0F,
            static_cast<float>(c.b) / 255.0F, static_cast<float>(c.a) / 255.0F};
}

// The library moves the points of its lines half a pixel right and down, and draws a rectangle's
// outline half a pixel inside the corners it is given; both assume integral points. These undo
// that, so that a stroke lands exactly where the layer means it: a line through `a` and `b`
// themselves, an outline of `width` lying inside [min, max]. A 1-point stroke on a pixel centre
// then fills whole pixels in its own colour rather than two pixels at half strength.
void add_line(ImDrawList* list, ImVec2 a, ImVec2 b, Color color, float width);
void add_outline_inside(ImDrawList* list, ImVec2 min, ImVec2 max, Color color, float radius,
                        float width);

// Moves to where the next item of the region goes (same line in a row, next cell in a grid).
void place(Ui& ui);
// A region nested at the current cursor.
Ui nested(const Ui& parent, Layout layout);

// Recording for tests; no-ops without a recorder.
void record_widget(const ToolkitContext* ctx, WidgetKind kind, std::string_view label,
                   std::string_view value = {}, bool enabled = true, bool selected = false,
                   bool multiline = false);
void record_text(const ToolkitContext* ctx, std::string_view text, const TextStyle& style);
inline bool recording(const ToolkitContext* ctx) {
    return ctx != nullptr && ctx->recorder;
}

// ---------------------------------------------------------------------------------------------
// The library's internals that the layer writes
//
// The library has no public call for these, so its internal header is read here, and each field
// is written only below. An upgrade of the library checks that each still means what it meant
// in 1.86 (imgui_internal.h, ImGuiWindow and ImGuiWindowTempData):
// - ImGuiWindow::ContentRegionRect and ImGuiWindow::WorkRect, the region that available sizes,
//   wrapping and full-width items measure (ContentInset);
// - ImGuiWindow::DC.CursorPos, where the next item goes (move_cursor_down);
// - ImGuiWindow::DC.CursorMaxPos, how far the window's content reaches, which sizes the
//   windows that fit their content (move_cursor_down, reach_at_least).
// The widgets also read the active editor's ImGuiInputTextState (GetInputTextState, GetActiveID),
// which an upgrade checks the same way.

// Shrinks the current window's content region on the right and bottom while alive, so that
// available sizes, wrapping and full-width items keep a margin free.
class ContentInset {
  public:
    ContentInset(float right, float bottom)
        : window_(ImGui::GetCurrentWindow()),
          content_(window_->ContentRegionRect),
          work_(window_->WorkRect) {
        window_->ContentRegionRect.Max.x -= right;
        window_->ContentRegionRect.Max.y -= bottom;
        window_->WorkRect.Max.x -= right;
        window_->WorkRect.Max.y -= bottom;
    }
    ~ContentInset() {
        window_->ContentRegionRect = content_;
        window_->WorkRect = work_;
    }
    ContentInset(const ContentInset&) = delete;
    ContentInset& operator=(const ContentInset&) = delete;

  private:
    ImGuiWindow* window_;
    ImRect content_, work_;
};

// Moves the next item of the current window `points` down, the content reaching to just above
// it (the item spacing that the library adds below an item left out).
inline void move_cursor_down(float points) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->DC.CursorPos.y += points;
    window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y,
                                         window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

// Makes the current window's content reach at least to `x` and `y`, where given.
inline void reach_at_least(std::optional<float> x, std::optional<float> y) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (x) window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, *x);
    if (y) window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, *y);
}

}  // namespace chirpex::ui
