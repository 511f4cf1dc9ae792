// The central panel: the column of cards for the current direction, and the "Audio" card of the
// finished encoding with its save, play, stop and decode actions.
#pragma once

#include <cstdint>
#include <string>

#include "codec/bits.h"
#include "gui/toolkit/toolkit.h"
#include "gui/window_state.h"

namespace chirpex {

// The one frame around every card of the central panel.
ui::Frame card_frame();

void central_panel(ui::Ui& ui, WindowState& state, bool busy);

// Made for one frame: the row sets the click flags, the panel acts on them after the card.
struct AudioActions {
    bool save_clicked = false;
    bool play_clicked = false;
    bool stop_clicked = false;
    bool decode_clicked = false;
    const WindowState& state;
    bool busy = false;
    std::uint64_t wav_size = 0;
};

void audio_card(ui::Ui& ui, const std::string& summary, AudioActions& actions);
void audio_actions_row(ui::Ui& ui, AudioActions& actions);
void bit_string_body(ui::Ui& ui, const std::string& text);

// "{kind} {bits} bits -> {chunks} chunks of {c} bits -> {frames} frames, {seconds} s".
std::string audio_summary_line(const EncodeOutcome& encoded);
// The WAV's size in megabytes with one decimal: "0.5 MB".
std::string wav_size_text(std::uint64_t bytes);
// The bits as 0 and 1 in pieces of `piece_bits`, the first 60 pieces joined by single blanks.
std::string chunked_bit_text(const BitList& bits, std::uint32_t piece_bits);

// The actions behind the "Audio" card's buttons.
void save_encoded_wav(WindowState& state);
void play_encoded_audio(WindowState& state);
void stop_audio(WindowState& state);

}  // namespace chirpex
