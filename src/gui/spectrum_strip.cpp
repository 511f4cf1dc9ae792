// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/spectrum_strip.h"

#include <algorithm>
#include <cmath>

#include "codec/framing.h"
#include "gui/labels.h"

namespace chirpex {

namespace {

// 10^D, the count of tone numbers the strip spans.
float tone_span(const FramePlan& plan) {
    // The product is taken in 64 bits before the float conversion, so a large payload count cannot
    // wrap in 32 bits; with ten slots and 10000 payload values the span is 100000.
    return static_cast<float>(std::uint64_t{kSlotsPerChannel} * plan.table.payload_count);
}

// The gap below the bars leaves room for the slot digits drawn 4 px above the bottom edge.
constexpr float bar_baseline_above_bottom = 22.0F;
// The gap above a full bar leaves room for the caption drawn 8 px below the top edge.
constexpr float full_bar_below_top = 26.0F;

}  // namespace

float strip_tone_x(const FramePlan& plan, float left, float width, std::uint32_t tone) {
    // The 0.5 centres each tone in its own cell: across 1000 px and a span of 100000, tone 0
    // stands at left + 0.005 and tone 99999 at left + 999.995.
    return left + (static_cast<float>(tone) + 0.5F) * width / tone_span(plan);
}

std::optional<std::size_t> strip_hovered_row(const FramePlan& plan,
                                             const std::vector<ToneRow>& rows, float left,
                                             float width, float pointer_x) {
    std::optional<std::size_t> best;
    // Starting at the hover reach with a strict comparison means a bar exactly 9 px away is not
    // hovered, and a tie keeps the earlier row.
    float best_distance = strip_hover_reach;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const float distance = std::fabs(pointer_x - strip_tone_x(plan, left, width, rows[i].tone));
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

BarLook bar_look(const ToneRow& row) {
    // A silent slot is still drawn, as a short bar at a tenth of full height in the silent colour.
    if (!row.heard) return BarLook{silent_bar_colour, 0.1F};
    // std::clamp would pass a NaN level through, and a NaN bar has no end to draw.
    const float level = std::isnan(row.level) ? 0.08F : row.level;
    // Channel 0 takes the left colour and every other channel the right; the 0.08 floor keeps the
    // quietest heard tone visible as a stub.
    return BarLook{row.channel == 0 ? left_colour : right_colour, std::clamp(level, 0.08F, 1.0F)};
}

StripCaption strip_caption(const FramePlan& plan, const std::vector<ToneRow>& rows,
                           std::optional<std::size_t> hovered) {
    // A hovered index past the end of the rows falls back to the range caption rather than reading
    // out of bounds.
    if (hovered && *hovered < rows.size()) {
        return StripCaption{rows[*hovered].label, text_colour};
    }
    // The highest tone number is ten slots of payload values less one: 10000 payload values give
    // tone 99999.
    const auto highest = static_cast<std::uint32_t>(10ULL * plan.table.payload_count - 1);
    std::string text = "0 to " + format_compact(tone_hz(plan, highest)) + " Hz";
    if (plan.settings.stereo) text += "   blue left, orange right";
    return StripCaption{std::move(text), muted_colour};
}

void spectrum_strip(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows) {
    const float width = ui::available_width(ui);
    const ui::Painter painter = ui::allocate_painter(ui, {width, strip_height});
    const ui::Rect strip = painter.rect;
    const float left = strip.min.x;
    const float top = strip.min.y;
    const float bottom = strip.max.y;

    ui::fill_rect(painter, strip, strip_corner_radius, strip_background_colour);

    const ui::Color odd_band = ui::from_premultiplied(6, 6, 6, 6);
    const ui::TextStyle digit_style{muted_colour, strip_digit_text_size, ui::Family::Proportional};
    // One band for each slot, its digit below.
    constexpr auto bands = static_cast<int>(kSlotsPerChannel);
    for (int i = 0; i < bands; ++i) {
        // The strip's width is split into equal bands, and every second one is shaded, so
        // neighbouring slots alternate.
        const float x0 = left + static_cast<float>(i) * width / static_cast<float>(bands);
        const float x1 = x0 + width / static_cast<float>(bands);
        if (i % 2 == 1) ui::fill_rect(painter, ui::Rect{{x0, top}, {x1, bottom}}, 0.0F, odd_band);
        ui::text(painter, {(x0 + x1) / 2.0F, bottom - 4.0F}, ui::Anchor::CenterBottom,
                 std::to_string(i), digit_style);
    }

    std::optional<std::size_t> hovered;
    // Hover is looked up only while the pointer is over the strip; otherwise no bar is highlighted
    // and the caption shows the range.
    if (painter.hovered && painter.pointer) {
        hovered = strip_hovered_row(plan, rows, left, width, painter.pointer->x);
    }

    const float baseline = bottom - bar_baseline_above_bottom;
    // With the requested 150 px strip the full bar is 150 - 22 - 26 = 102 px tall.
    const float full_height = baseline - (top + full_bar_below_top);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BarLook look = bar_look(rows[i]);
        // Comparing with an empty optional gives false, so no bar is highlighted when nothing is
        // hovered.
        const bool is_hovered = hovered == i;
        const float x = strip_tone_x(plan, left, width, rows[i].tone);
        const ui::Vec2 end{x, baseline - look.height_factor * full_height};
        ui::line(painter, {x, baseline}, end, ui::Stroke{is_hovered ? 3.5F : 2.0F, look.colour});
        ui::circle_filled(painter, end, is_hovered ? 4.5F : 3.0F, look.colour);
    }

    // The outline is stroked after the bars, so it lies on top of any bar that reaches the edge.
    ui::stroke_rect(painter, strip, strip_corner_radius, ui::Stroke{1.0F, outline_colour});

    const StripCaption caption = strip_caption(plan, rows, hovered);
    ui::text(painter, {left + 10.0F, top + 8.0F}, ui::Anchor::LeftTop, caption.text,
             ui::TextStyle{caption.colour, small_text_size, ui::Family::Monospace});
}

}  // namespace chirpex
