// SPDX-License-Identifier: GPL-2.0-or-later
// The layer's per-window state, font choice and the test recorder.
#include <cmath>

#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::ui {

LayerState& layer(ToolkitContext& ctx) {
    // The first call creates the state and writes the dark look and the default spacing into the
    // library's current style, so the window's context must be current.
    if (!ctx.layer) {
        ctx.layer = std::make_shared<LayerState>();
        ctx.layer->visuals = dark_visuals();
        apply_visuals(ctx.layer->visuals);
        apply_spacing(ctx.layer->spacing);
    }
    return *ctx.layer;
}

ImFont* font_for(const ToolkitContext* ctx, Family family, float size) {
    if (ctx == nullptr || !ctx->layer) return ImGui::GetFont();
    ImFont* best = nullptr;
    float best_distance = 0;
    for (const BakedFont& baked : ctx->layer->baked) {
        if (baked.family != family) continue;
        const float distance = std::fabs(baked.size - size);
        // Only fonts of the same family count, and the nearest size wins. With 13 and 18 baked, a
        // request for 16 gets 18; a tie keeps the font found first.
        if (best == nullptr || distance < best_distance) {
            best = baked.font;
            best_distance = distance;
        }
    }
    // With no baked font of that family, the library's current font is used.
    return best != nullptr ? best : ImGui::GetFont();
}

Color text_color(const ToolkitContext* ctx, const TextStyle& style) {
    if (style.color) return *style.color;
    // The style's own colour comes first, then the override, then the normal text colour. Without
    // a layer, the dark defaults answer.
    const Visuals& v = ctx != nullptr && ctx->layer ? ctx->layer->visuals : dark_visuals();
    return v.override_text_color.value_or(v.text_color);
}

void record_widget(const ToolkitContext* ctx, WidgetKind kind, std::string_view label,
                   std::string_view value, bool enabled, bool selected, bool multiline) {
    if (!recording(ctx)) return;
    WidgetRecord record;
    record.kind = kind;
    record.label = std::string(label);
    record.value = std::string(value);
    // The rectangle is the library's last item, so this must be called right after the widget it
    // describes.
    record.rect = {from_im(ImGui::GetItemRectMin()), from_im(ImGui::GetItemRectMax())};
    record.enabled = enabled;
    record.selected = selected;
    record.multiline = multiline;
    ctx->recorder->widgets.push_back(std::move(record));
}

void record_text(const ToolkitContext* ctx, std::string_view text, const TextStyle& style) {
    if (!recording(ctx)) return;
    ctx->recorder->texts.push_back(
        TextRecord{std::string(text), text_color(ctx, style), resolved_size(style), style.family});
}

}  // namespace chirpex::ui
