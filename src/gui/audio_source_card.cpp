// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/audio_source_card.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "codec/text.h"
#include "gui/chosen_file_reads.h"
#include "gui/jobs.h"
#include "gui/labels.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex {

namespace {

std::string path_text(const std::filesystem::path& path) {
    const std::u8string bytes = path.u8string();
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Asks for a WAV file and starts decoding it. A file that cannot be read only says so in the
// status line: whatever decoding is on view stays.
void open_wav(WindowState& state) {
    if (!state.platform || !state.platform->open_file) return;
    const std::optional<std::filesystem::path> chosen =
        state.platform->open_file(FileFilter{"WAV audio", "wav"});
    if (!chosen) return;
    const std::string name = path_text(*chosen);
    const std::string native = chosen->string();
    Result<ByteList> bytes = read_chosen_wav(*chosen);
    if (!bytes) {
        // The reader names the path as the file system spells it; the window shows it as text.
        std::string message = bytes.error();
        const std::string prefix = native + ": ";
        if (message.starts_with(prefix)) message = name + message.substr(native.size());
        state.status = std::move(message);
        return;
    }
    start_decoding(state, name, std::make_shared<const ByteList>(std::move(bytes).value()));
}

void open_wav_row(ui::Ui& ui, WindowState& state, bool busy);

}  // namespace

void audio_source_card(ui::Ui& ui, WindowState& state, bool busy) {
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Audio source");
    ui::row(ui, [&](ui::Ui& row) { open_wav_row(row, state, busy); });
    muted_label(ui,
                "A WAV made here carries its settings. Any other file is read with the settings "
                "on the left.");
}

namespace {

void open_wav_row(ui::Ui& ui, WindowState& state, bool busy) {
    const bool open_clicked = ui::button(ui, "Open WAV", !busy);
    const bool use_clicked = state.encoded && ui::button(ui, "Use the encoded audio", !busy);
    if (open_clicked) {
        open_wav(state);
    } else if (use_clicked) {
        start_decoding(state, "this encoding", state.encoded->wav);
    }
}

}  // namespace

}  // namespace chirpex
