// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/central_panel.h"

#include <algorithm>
#include <vector>

#include "gui/audio_card.h"
#include "gui/audio_source_card.h"
#include "gui/decoded_message_card.h"
#include "gui/frame_card.h"
#include "gui/jobs.h"
#include "gui/labels.h"
#include "gui/message_input_card.h"

namespace chirpex {

namespace {

// Vertical gap between two cards of the column.
constexpr float card_spacing = 12;
// chunked_bit_text shows at most this many pieces; bits past them are left out.
constexpr std::size_t shown_pieces = 60;

ui::Frame card_frame();
void bit_string_body(ui::Ui& ui, const std::string& text);

// Every card of the column gets the same frame look, built by card_frame on each call.
void card(ui::Ui& ui, ui::Body body) {
    ui::frame(ui, card_frame(), body);
}

// The source card is always drawn; the message and frame cards follow only once a decoding outcome
// exists.
void audio_to_binary(ui::Ui& ui, WindowState& state, bool busy) {
    card(ui, [&](ui::Ui& c) { audio_source_card(c, state, busy); });
    if (!state.decoded) return;
    DecodeOutcome& decoded = *state.decoded;
    ui::space(ui, card_spacing);
    card(ui, [&](ui::Ui& c) { decoded_message_card(c, decoded); });

    ui::space(ui, card_spacing);
    const std::uint64_t frames = decoded.report.frames.size();
    // A new decoding can have fewer frames than the one before, so the stored index is pulled back
    // to the last frame before it indexes report.frames. With 5 frames a stored 9 becomes 4; with
    // no frames it becomes 0 and no rows are built.
    state.decode_frame = std::min(state.decode_frame, frames == 0 ? 0 : frames - 1);
    const std::vector<ToneRow> rows =
        frames == 0 ? std::vector<ToneRow>{}
                    : analysis_tone_rows(decoded.report.frames[state.decode_frame], decoded.plan);
    card(ui,
         [&](ui::Ui& c) { heard_frame_card(c, state.decode_frame, frames, decoded.plan, rows); });
}

// The input card is always drawn; the audio, frame and bit-string cards follow only once an
// encoding outcome exists.
void binary_to_audio(ui::Ui& ui, WindowState& state, bool busy) {
    card(ui, [&](ui::Ui& c) { message_input_card(c, state, busy); });
    if (!state.encoded) return;
    const EncodeOutcome& encoded = *state.encoded;

    ui::space(ui, card_spacing);
    const std::string summary = audio_summary_line(encoded);
    // The audio card only records its clicks in actions; they are acted on after the card is
    // drawn, in the order save, play, stop, decode.
    AudioActions actions{.state = state, .busy = busy, .wav_size = encoded.wav->size()};
    card(ui, [&](ui::Ui& c) { audio_card(c, summary, actions); });
    if (actions.save_clicked) save_encoded_wav(state);
    if (actions.play_clicked) play_encoded_audio(state);
    if (actions.stop_clicked) stop_audio(state);
    // Once a decoding is asked for, the rest of this direction's cards are skipped for this frame;
    // a decoding that starts has switched the window to the audio-to-binary direction.
    if (actions.decode_clicked) {
        start_decoding(state, "this encoding", encoded.wav);
        return;
    }

    ui::space(ui, card_spacing);
    const std::uint64_t frames = encoded.framed.frames.size();
    // Same clamp as for decoding, since a new encoding can have fewer frames.
    state.encode_frame = std::min(state.encode_frame, frames == 0 ? 0 : frames - 1);
    card(ui, [&](ui::Ui& c) {
        encoded_frame_card(c, state.encode_frame, frames, encoded, encoded.plan);
    });

    ui::space(ui, card_spacing);
    // Starts closed.
    ui::collapsing(ui, "Padded bit string, chunk by chunk", false, [&](ui::Ui& body) {
        bit_string_body(
            body, chunked_bit_text(encoded.framed.framed_bits, encoded.plan.table.chunk_bits));
    });
}

ui::Frame card_frame() {
    ui::Frame frame;
    frame.fill = card_fill;
    frame.inner_margin = ui::same_margin(16);
    frame.corner_radius = 14;
    return frame;
}

}  // namespace

// Any mode other than AudioToBinary draws the binary-to-audio column.
void central_panel(ui::Ui& ui, WindowState& state, bool busy) {
    if (state.mode == WindowMode::AudioToBinary) {
        audio_to_binary(ui, state, busy);
    } else {
        binary_to_audio(ui, state, busy);
    }
}

namespace {

void bit_string_body(ui::Ui& ui, const std::string& text) {
    small_label(ui, text);
}

}  // namespace

std::string chunked_bit_text(const BitList& bits, std::uint32_t piece_bits) {
    // A piece of 0 bits is taken as 1. With piece 4 and the ten bits 1010011011, count is 10 and
    // the text is "1010 0110 11". A blank goes before each piece after the first, so at most count
    // / piece blanks are added, as reserved.
    const std::size_t piece = std::max<std::uint32_t>(piece_bits, 1);
    const std::size_t count = std::min(bits.size(), shown_pieces * piece);
    std::string text;
    text.reserve(count + count / piece);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && i % piece == 0) text += ' ';
        text += bits[i] != 0 ? '1' : '0';
    }
    return text;
}

}  // namespace chirpex
