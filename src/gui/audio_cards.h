// The "Audio to binary" cards: where a decoding starts, and what it found.
#pragma once

#include "codec/bits.h"
#include "codec/settings.h"
#include "gui/window_state.h"

namespace chirpex::ui {
struct Ui;
}

namespace chirpex {

void audio_source_card(ui::Ui& ui, WindowState& state, bool busy);
void open_wav_row(ui::Ui& ui, WindowState& state, bool busy);

// Reads the outcome's source, plan and report; writes only its view kind.
void decoded_message_card(ui::Ui& ui, DecodeOutcome& decoded);
void view_kind_row(ui::Ui& ui, MessageKind& view_kind, const BitList& bits);

}  // namespace chirpex
