// SPDX-License-Identifier: GPL-2.0-or-later
// The "Audio source" card: where a decoding starts, from a WAV file or from the encoding on view.
#pragma once

#include "gui/window_state.h"

namespace chirpex::ui {
struct Ui;
}

namespace chirpex {

// `busy`: a background job runs, so no decoding may start.
void audio_source_card(ui::Ui& ui, WindowState& state, bool busy);

}  // namespace chirpex
