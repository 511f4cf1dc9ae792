// SPDX-License-Identifier: GPL-2.0-or-later
// The window's palette and text sizes: every colour and size the window draws with stands here
// once, and every size is one that the toolkit bakes.
#pragma once

#include <algorithm>

#include "gui/toolkit/toolkit.h"

namespace chirpex {

// The panel behind the cards, the cards, and the sunken fields inside them.
inline constexpr ui::Color panel_fill = ui::rgb(0x111318);
inline constexpr ui::Color card_fill = ui::rgb(0x1A1D24);
inline constexpr ui::Color field_fill = ui::rgb(0x0C0E12);
inline constexpr ui::Color inactive_fill = ui::rgb(0x232730);
inline constexpr ui::Color hovered_fill = ui::rgb(0x2E3440);
inline constexpr ui::Color selection_fill = ui::rgb(0x3A5696);
// The thin lines around quiet widgets and around the spectrum strip.
inline constexpr ui::Color outline_colour = ui::rgb(0x282C36);

inline constexpr ui::Color text_colour = ui::rgb(0xDDE1E9);
inline constexpr ui::Color muted_colour = ui::rgb(0x8A92A0);
inline constexpr ui::Color failure_colour = ui::rgb(0xF07878);
inline constexpr ui::Color bit_count_colour = ui::rgb(0x84CDA0);
// The channels' colours; links share the left one's blue.
inline constexpr ui::Color left_colour = ui::rgb(0x7CA4FF);
inline constexpr ui::Color right_colour = ui::rgb(0xFFA07A);

inline constexpr ui::Color strip_background_colour = ui::rgb(0x0E1015);
inline constexpr ui::Color silent_bar_colour = ui::rgb(0x464646);

// Monospace rows of numbers and bits, and the strip's caption.
inline constexpr float small_text_size = 12.5F;
// The bit-string editor and the decoded-message field.
inline constexpr float editor_text_size = 13.0F;
// The slot digits along the strip.
inline constexpr float strip_digit_text_size = 12.0F;
inline constexpr float heading_text_size = 17.0F;
inline constexpr float title_text_size = 26.0F;

// A size the toolkit does not bake is drawn at the nearest one that it does: a size here that
// is not baked would draw silently wrong.
constexpr bool is_baked(float size) {
    return std::find(ui::baked_text_sizes.begin(), ui::baked_text_sizes.end(), size) !=
           ui::baked_text_sizes.end();
}
static_assert(is_baked(small_text_size) && is_baked(editor_text_size) &&
              is_baked(strip_digit_text_size) && is_baked(heading_text_size) &&
              is_baked(title_text_size) && is_baked(ui::body_text_size));

}  // namespace chirpex
