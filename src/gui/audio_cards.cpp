/*
 * Draws the decode side of the window: a source card whose buttons hand a chosen WAV file's bytes,
 * or the encoded audio's, to start_decoding, and a message card that shows a decode's report. A
 * file is read whole before decoding starts, and a read failure only changes the status line. The
 * message card keeps no text of its own: view_kind_row changes the view kind stored in the
 * DecodeOutcome, and the message is rendered from its bits in that kind on each draw.
 */
#include "gui/audio_cards.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "codec/file_io.h"
#include "codec/text.h"
#include "gui/jobs.h"
#include "gui/labels.h"
#include "gui/toolkit/read_only_text.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex {

namespace {

// The path is shown from its UTF-8 form rather than its native spelling, and utf8_lossy replaces
// any bytes that are not UTF-8.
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
    Result<ByteList> bytes = read_whole_file(native);
    if (!bytes) {
        // The reader names the path as the file system spells it; the window shows it as text.
        std::string message = bytes.error();
        const std::string prefix = native + ": ";
        // Swaps the native spelling for the display one: for a path whose native string is P, the
        // error "P: reason" becomes name + ": reason"; other messages are kept as they are.
        if (message.starts_with(prefix)) message = name + message.substr(native.size());
        state.status = std::move(message);
        return;
    }
    start_decoding(state, name, std::make_shared<const ByteList>(std::move(bytes).value()));
}

}  // namespace

void audio_source_card(ui::Ui& ui, WindowState& state, bool busy) {
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Audio source");
    ui::row(ui, [&](ui::Ui& row) { open_wav_row(row, state, busy); });
    muted_label(ui,
                "A WAV made here carries its settings. Any other file is read with the settings "
                "on the left.");
}

void open_wav_row(ui::Ui& ui, WindowState& state, bool busy) {
    const bool open_clicked = ui::button(ui, "Open WAV", !busy);
    // Because of the &&, this button is not drawn at all when nothing has been encoded.
    const bool use_clicked = state.encoded && ui::button(ui, "Use the encoded audio", !busy);
    // Open is handled before Use, so at most one decoding starts per frame.
    if (open_clicked) {
        open_wav(state);
    } else if (use_clicked) {
        start_decoding(state, "this encoding", state.encoded->wav);
    }
}

void decoded_message_card(ui::Ui& ui, DecodeOutcome& decoded) {
    const DecodeReport& report = decoded.report;
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Message");
    muted_label(ui, decoded.source + ": " + std::to_string(report.frames.size()) + " frames, " +
                        std::to_string(report.chunks.size()) + " chunks of " +
                        std::to_string(decoded.plan.table.chunk_bits) + " bits");
    const ui::TextStyle failure_style{failure_colour};
    // Warnings show even when the message itself failed; then its error follows, and the view row
    // and the text field are skipped.
    for (const std::string& warning : report.warnings) ui::label(ui, warning, failure_style);
    if (!report.message) {
        ui::label(ui, report.message.error(), failure_style);
        return;
    }
    const BitList& bits = report.message.value();
    ui::row(ui, [&](ui::Ui& row) { view_kind_row(row, decoded.view_kind, bits); });

    // Rendered anew every frame; the field shows this text and never keeps what is typed.
    const std::string text = render_message(decoded.view_kind, bits);
    ui::TextEdit field;
    field.rows = 4;
    field.style = ui::TextStyle{std::nullopt, 13.0F, ui::Family::Monospace};
    field.id = "decoded_message";
    ui::read_only_text_multiline(ui, text, field);
}

void view_kind_row(ui::Ui& ui, MessageKind& view_kind, const BitList& bits) {
    // Each selectable_value writes its kind into view_kind when picked, and the text below is
    // rendered with the kind as it stands after this row.
    ui::selectable_value(ui, view_kind, MessageKind::Text, "text");
    ui::selectable_value(ui, view_kind, MessageKind::Integer, "integer");
    ui::selectable_value(ui, view_kind, MessageKind::Bits, "bits");
    ui::selectable_value(ui, view_kind, MessageKind::File, "file");
    ui::label(ui, std::to_string(bits.size()) + " bits", ui::TextStyle{bit_count_colour});
}

}  // namespace chirpex
