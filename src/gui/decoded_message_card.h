// SPDX-License-Identifier: GPL-2.0-or-later
// The "Message" card of a decoding: what it found, shown as any kind of message.
#pragma once

#include "gui/window_state.h"

namespace chirpex::ui {
struct Ui;
}

namespace chirpex {

// Reads the outcome's source, plan and report; writes only its view kind.
void decoded_message_card(ui::Ui& ui, DecodeOutcome& decoded);

}  // namespace chirpex
