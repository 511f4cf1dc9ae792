// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/audio_card.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "codec/file_io.h"
#include "codec/text.h"
#include "gui/labels.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex {

namespace {

// Records this frame's clicks in `actions`. Stop and Play share one place in the row: only one of
// them is drawn, so only that one's flag is assigned here.
void audio_actions_row(ui::Ui& ui, AudioActions& actions) {
    actions.save_clicked = ui::button(ui, "Save WAV");
    const std::optional<AudioOutput>& audio = actions.state.audio;
    // Stop shows only while audio is held and its still_queued check is set and reports true;
    // otherwise Play shows.
    if (audio && audio->still_queued && audio->still_queued()) {
        actions.stop_clicked = ui::button(ui, "Stop");
    } else {
        actions.play_clicked = ui::button(ui, "Play");
    }
    // Decoding is offered but disabled while a job is busy.
    actions.decode_clicked = ui::button(ui, "Decode this audio", !actions.busy);
    muted_label(ui, wav_size_text(actions.wav_size));
}

}  // namespace

void audio_card(ui::Ui& ui, const std::string& summary, AudioActions& actions) {
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Audio");
    muted_label(ui, summary);
    ui::row(ui, [&](ui::Ui& r) { audio_actions_row(r, actions); });
}

std::string audio_summary_line(const EncodeOutcome& encoded) {
    const FramedMessage& framed = encoded.framed;
    const FramePlan& plan = encoded.plan;
    const std::uint64_t frames = framed.frames.size();
    // The duration is plan.n over plan.sr, times the frame count: n 4800, sr 48000 and 10 frames
    // give 1 s.
    const double seconds =
        static_cast<double>(plan.n) / static_cast<double>(plan.sr) * static_cast<double>(frames);
    return std::string(kind_name(encoded.kind)) + " " + std::to_string(framed.message_bits) +
           " bits -> " + std::to_string(framed.chunks.size()) + " chunks of " +
           std::to_string(plan.table.chunk_bits) + " bits -> " + std::to_string(frames) +
           " frames, " + format_compact(seconds) + " s";
}

std::string wav_size_text(std::uint64_t bytes) {
    // Decimal megabytes to one place: 2,500,000 bytes show as 2.5 MB.
    return format_fixed(static_cast<double>(bytes) / 1000000.0, 1) + " MB";
}

void save_encoded_wav(WindowState& state) {
    // Without an encoding, a platform or a save dialog nothing happens; a cancelled dialog also
    // leaves the status as it was.
    if (!state.encoded || !state.platform || !state.platform->save_file) return;
    const std::optional<std::filesystem::path> path =
        state.platform->save_file(FileFilter{"WAV audio", "wav"}, "chirpex.wav");
    if (!path) return;
    const Status written = write_whole_file(path->string(), *state.encoded->wav);
    // The status is either the saved path or the writer's error, made valid UTF-8 for display.
    state.status = utf8_lossy(written ? "Saved " + path->string() : written.error());
}

void play_encoded_audio(WindowState& state) {
    // A zero sample rate is refused here, before the platform is asked to play.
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
    // Dropping the output empties state.audio, so the next audio_actions_row draws Play in place
    // of Stop.
    state.audio.reset();
    state.status = "Stopped";
}

}  // namespace chirpex
