#include "gui/central_panel.h"

#include <algorithm>
#include <vector>

#include "codec/file_io.h"
#include "codec/text.h"
#include "gui/audio_cards.h"
#include "gui/frame_views.h"
#include "gui/jobs.h"
#include "gui/labels.h"
#include "gui/message_input_card.h"

namespace chirpex {

namespace {

constexpr float card_spacing = 12;
constexpr std::size_t shown_pieces = 60;

void card(ui::Ui& ui, ui::Body body) {
    ui::frame(ui, card_frame(), body);
}

void audio_to_binary(ui::Ui& ui, WindowState& state, bool busy) {
    card(ui, [&](ui::Ui& c) { audio_source_card(c, state, busy); });
    if (!state.decoded) return;
    DecodeOutcome& decoded = *state.decoded;
    ui::space(ui, card_spacing);
    card(ui, [&](ui::Ui& c) { decoded_message_card(c, decoded); });

    ui::space(ui, card_spacing);
    const std::uint64_t frames = decoded.report.frames.size();
    state.decode_frame = std::min(state.decode_frame, frames == 0 ? 0 : frames - 1);
    const std::vector<ToneRow> rows =
        frames == 0 ? std::vector<ToneRow>{}
                    : analysis_tone_rows(decoded.report.frames[state.decode_frame], decoded.plan);
    card(ui,
         [&](ui::Ui& c) { heard_frame_card(c, state.decode_frame, frames, decoded.plan, rows); });
}

void binary_to_audio(ui::Ui& ui, WindowState& state, bool busy) {
    card(ui, [&](ui::Ui& c) { message_input_card(c, state, busy); });
    if (!state.encoded) return;
    const EncodeOutcome& encoded = *state.encoded;

    ui::space(ui, card_spacing);
    const std::string summary = audio_summary_line(encoded);
    AudioActions actions{.state = state, .busy = busy, .wav_size = encoded.wav->size()};
    card(ui, [&](ui::Ui& c) { audio_card(c, summary, actions); });
    if (actions.save_clicked) save_encoded_wav(state);
    if (actions.play_clicked) play_encoded_audio(state);
    if (actions.stop_clicked) stop_audio(state);
    if (actions.decode_clicked) {
        start_decoding(state, "this encoding", encoded.wav);
        return;
    }

    ui::space(ui, card_spacing);
    const std::uint64_t frames = encoded.framed.frames.size();
    state.encode_frame = std::min(state.encode_frame, frames == 0 ? 0 : frames - 1);
    card(ui, [&](ui::Ui& c) {
        encoded_frame_card(c, state.encode_frame, frames, encoded, encoded.plan);
    });

    ui::space(ui, card_spacing);
    ui::collapsing(ui, "Padded bit string, chunk by chunk", false, [&](ui::Ui& body) {
        bit_string_body(
            body, chunked_bit_text(encoded.framed.framed_bits, encoded.plan.table.chunk_bits));
    });
}

}  // namespace

ui::Frame card_frame() {
    ui::Frame frame;
    frame.fill = card_fill;
    frame.inner_margin = ui::same_margin(16);
    frame.corner_radius = 14;
    return frame;
}

void central_panel(ui::Ui& ui, WindowState& state, bool busy) {
    if (state.mode == WindowMode::AudioToBinary) {
        audio_to_binary(ui, state, busy);
    } else {
        binary_to_audio(ui, state, busy);
    }
}

void audio_card(ui::Ui& ui, const std::string& summary, AudioActions& actions) {
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Audio");
    muted_label(ui, summary);
    ui::row(ui, [&](ui::Ui& r) { audio_actions_row(r, actions); });
}

void audio_actions_row(ui::Ui& ui, AudioActions& actions) {
    actions.save_clicked = ui::button(ui, "Save WAV");
    const std::optional<AudioOutput>& audio = actions.state.audio;
    if (audio && audio->still_queued && audio->still_queued()) {
        actions.stop_clicked = ui::button(ui, "Stop");
    } else {
        actions.play_clicked = ui::button(ui, "Play");
    }
    actions.decode_clicked = ui::button(ui, "Decode this audio", !actions.busy);
    muted_label(ui, wav_size_text(actions.wav_size));
}

void bit_string_body(ui::Ui& ui, const std::string& text) {
    small_label(ui, text);
}

std::string audio_summary_line(const EncodeOutcome& encoded) {
    const FramedMessage& framed = encoded.framed;
    const FramePlan& plan = encoded.plan;
    const std::uint64_t frames = framed.frames.size();
    const double seconds =
        static_cast<double>(plan.n) / static_cast<double>(plan.sr) * static_cast<double>(frames);
    return std::string(kind_name(encoded.kind)) + " " + std::to_string(framed.message_bits) +
           " bits -> " + std::to_string(framed.chunks.size()) + " chunks of " +
           std::to_string(plan.table.chunk_bits) + " bits -> " + std::to_string(frames) +
           " frames, " + format_compact(seconds) + " s";
}

std::string wav_size_text(std::uint64_t bytes) {
    return format_fixed(static_cast<double>(bytes) / 1000000.0, 1) + " MB";
}

std::string chunked_bit_text(const BitList& bits, std::uint32_t piece_bits) {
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

void save_encoded_wav(WindowState& state) {
    if (!state.encoded || !state.platform || !state.platform->save_file) return;
    const std::optional<std::filesystem::path> path =
        state.platform->save_file(FileFilter{"WAV audio", "wav"}, "chirpex.wav");
    if (!path) return;
    const Status written = write_whole_file(path->string(), *state.encoded->wav);
    state.status = utf8_lossy(written ? "Saved " + path->string() : written.error());
}

void play_encoded_audio(WindowState& state) {
    if (!state.encoded || state.encoded->plan.sr == 0 || !state.platform || !state.platform->play) {
        return;
    }
    const EncodeOutcome& encoded = *state.encoded;
    Result<AudioOutput> output = state.platform->play(
        encoded.samples, static_cast<std::uint32_t>(encoded.plan.channels()), encoded.plan.sr);
    if (!output) {
        state.status = output.error();
        return;
    }
    state.audio = std::move(output).value();
    state.status = "Playing";
}

void stop_audio(WindowState& state) {
    state.audio.reset();
    state.status = "Stopped";
}

}  // namespace chirpex
