// The window's label looks, its shared colours and its number text.
#pragma once

#include <string>
#include <string_view>

#include "gui/toolkit/toolkit.h"

namespace chirpex {

inline constexpr ui::Color muted_colour = ui::rgb(0x8A92A0);
inline constexpr ui::Color failure_colour = ui::rgb(0xF07878);
inline constexpr ui::Color bit_count_colour = ui::rgb(0x84CDA0);
inline constexpr ui::Color left_colour = ui::rgb(0x7CA4FF);
inline constexpr ui::Color right_colour = ui::rgb(0xFFA07A);
inline constexpr ui::Color text_colour = ui::rgb(0xDDE1E9);

inline constexpr float small_text_size = 12.5F;
inline constexpr float heading_text_size = 17.0F;

// Muted colour, body size, proportional.
void muted_label(ui::Ui& ui, std::string_view text);
// Muted colour, 12.5, monospace.
void small_label(ui::Ui& ui, std::string_view text);
// Text colour, 17, proportional.
void section_heading(ui::Ui& ui, std::string_view text);

// A whole number when x >= 100 or x is whole within 1e-9; otherwise three decimals with the
// trailing zeros and point removed. Ties round to even.
std::string format_compact(double x);

}  // namespace chirpex
