// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/labels.h"

#include <cmath>

#include "codec/text.h"

namespace chirpex {

void muted_label(ui::Ui& ui, std::string_view text) {
    ui::label(ui, text, ui::TextStyle{muted_colour});
}

void small_label(ui::Ui& ui, std::string_view text) {
    ui::label(ui, text, ui::TextStyle{muted_colour, small_text_size, ui::Family::Monospace});
}

void section_heading(ui::Ui& ui, std::string_view text) {
    ui::label(ui, text, ui::TextStyle{std::nullopt, heading_text_size});
}

std::string format_compact(double x) {
    // At 100 and above, or within 1e-9 of a whole number, no decimals are shown; negative numbers
    // always take the three-decimal path.
    if (x >= 100 || std::abs(x - std::trunc(x)) < 1e-9) return format_fixed(x, 0);
    // Stripping zeros and then the point turns 1.5 ("1.500") into "1.5", and 2.0004 ("2.000") into
    // "2".
    std::string text = format_fixed(x, 3);
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace chirpex
