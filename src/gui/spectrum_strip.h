// SPDX-License-Identifier: GPL-2.0-or-later
// The painted strip that places each tone of a frame over the ten slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/plan.h"
#include "gui/look.h"
#include "gui/tone_rows.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex {

inline constexpr float strip_height = 150.0F;
inline constexpr float strip_corner_radius = 10.0F;
inline constexpr float strip_hover_reach = 9.0F;

// Where tone `tone` stands across a strip from `left`, `width` wide.
float strip_tone_x(const FramePlan& plan, float left, float width, std::uint32_t tone);

// The row whose bar is nearest to `pointer_x` and closer than the hover reach; of equally
// near bars the first in the list.
std::optional<std::size_t> strip_hovered_row(const FramePlan& plan,
                                             const std::vector<ToneRow>& rows, float left,
                                             float width, float pointer_x);

struct BarLook {
    ui::Color colour;
    float height_factor;  // of the full bar height
};
BarLook bar_look(const ToneRow& row);

struct StripCaption {
    std::string text;
    ui::Color colour;
};
StripCaption strip_caption(const FramePlan& plan, const std::vector<ToneRow>& rows,
                           std::optional<std::size_t> hovered);

void spectrum_strip(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows);

}  // namespace chirpex
