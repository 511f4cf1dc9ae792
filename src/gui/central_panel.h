// SPDX-License-Identifier: GPL-2.0-or-later
// The central panel: the column of cards for the current direction.
//
// Every card draws a row's buttons first and acts on their clicks once they are drawn (or, for
// the "Audio" card, once the card is drawn), so that no button of a frame is drawn from the state
// that an earlier button of the same frame has already changed.
#pragma once

#include <cstdint>
#include <string>

#include "codec/bits.h"
#include "gui/toolkit/toolkit.h"
#include "gui/window_state.h"

namespace chirpex {

void central_panel(ui::Ui& ui, WindowState& state, bool busy);

// The bits as 0 and 1 in pieces of `piece_bits`, the first 60 pieces joined by single blanks.
std::string chunked_bit_text(const BitList& bits, std::uint32_t piece_bits);

}  // namespace chirpex
