// SPDX-License-Identifier: GPL-2.0-or-later
// The message input card: the kind of message, its editor, what it will cost as audio, and
// "Encode to audio".
#pragma once

#include <cstdint>
#include <string>

#include "codec/plan.h"
#include "codec/result.h"
#include "gui/toolkit/toolkit.h"
#include "gui/window_state.h"

namespace chirpex {

// `busy`: a background job runs, so no encoding may start.
void message_input_card(ui::Ui& ui, WindowState& state, bool busy);

// "{B} bits, {chunks} chunks, {frames} frames, {s} s, about {MB} MB as WAV", counting the
// end marker in the chunks and only the 16-bit samples in the size.
std::string estimate_line(std::uint64_t bit_count, const FramePlan& plan);

}  // namespace chirpex
