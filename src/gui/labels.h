// SPDX-License-Identifier: GPL-2.0-or-later
// The window's label looks and its number text.
#pragma once

#include <string>
#include <string_view>

#include "gui/look.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex {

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
