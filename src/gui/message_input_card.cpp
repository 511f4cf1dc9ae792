// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/message_input_card.h"

#include "codec/file_io.h"
#include "codec/framing.h"
#include "codec/text.h"
#include "gui/chosen_file_reads.h"
#include "gui/jobs.h"
#include "gui/labels.h"

namespace chirpex {

namespace {

// Paths are bytes on POSIX; what is not UTF-8 in them is shown as U+FFFD. Windows keeps them
// as UTF-16, given here as UTF-8.
std::string path_text(const std::filesystem::path& path) {
    const std::u8string bytes = path.u8string();
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

ui::TextEdit editor_options(std::string_view hint, int rows, ui::TextStyle style = {}) {
    ui::TextEdit options;
    options.hint = hint;
    options.rows = rows;
    options.style = style;
    return options;
}

// The four kinds; a change of kind recomputes the input bits at once.
void input_kind_row(ui::Ui& row, WindowState& state);

// "Choose file" and the file line. A file that was read replaces `chosen_file` and sets
// `changed`; one that cannot be read, that is no regular file or that is longer than the
// `settings` can encode leaves it and says why in `status`.
void file_input_row(ui::Ui& row, const WindowPlatform* platform, const Settings& settings,
                    std::optional<ChosenFile>& chosen_file, std::string& status, bool& changed);

void encode_button_row(ui::Ui& row, bool enabled, WindowState& state);

// Returns whether the editor changed its text in this frame.
bool input_editor(ui::Ui& ui, WindowState& state) {
    switch (state.input_kind) {
        case MessageKind::Text:
            return ui::text_edit_multiline(ui, state.text,
                                           editor_options("Type something to send", 4));
        case MessageKind::Integer:
            return ui::text_edit_singleline(ui, state.integer_text,
                                            editor_options("A whole number, sent as binary(n)", 1));
        case MessageKind::Bits:
            return ui::text_edit_multiline(
                ui, state.bits_text,
                editor_options(
                    "0 and 1, any length", 4,
                    ui::TextStyle{std::nullopt, editor_text_size, ui::Family::Monospace}));
        case MessageKind::File: {
            bool changed = false;
            ui::row(ui, [&](ui::Ui& row) {
                file_input_row(row, state.platform.get(), state.settings, state.chosen_file,
                               state.status, changed);
            });
            return changed;
        }
    }
    return false;
}

}  // namespace

void message_input_card(ui::Ui& ui, WindowState& state, bool busy) {
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Message");
    ui::row(ui, [&](ui::Ui& row) { input_kind_row(row, state); });
    if (input_editor(ui, state)) recompute_input_bits(state);
    ui::space(ui, 4);

    const Result<FramePlan> plan = plan_for_settings(state.settings);
    if (!state.input_bits) {
        ui::label(ui, state.input_bits.error(), ui::TextStyle{failure_colour});
    } else if (plan) {
        muted_label(ui, estimate_line(state.input_bits->size(), *plan));
    }
    const bool enabled = !busy && plan.ok() && state.input_bits.ok();
    ui::row(ui, [&](ui::Ui& row) { encode_button_row(row, enabled, state); });
}

namespace {

void input_kind_row(ui::Ui& row, WindowState& state) {
    const MessageKind before = state.input_kind;
    ui::selectable_value(row, state.input_kind, MessageKind::Text, "text");
    ui::selectable_value(row, state.input_kind, MessageKind::Integer, "integer");
    ui::selectable_value(row, state.input_kind, MessageKind::Bits, "bits");
    ui::selectable_value(row, state.input_kind, MessageKind::File, "file");
    if (state.input_kind != before) recompute_input_bits(state);
}

void file_input_row(ui::Ui& row, const WindowPlatform* platform, const Settings& settings,
                    std::optional<ChosenFile>& chosen_file, std::string& status, bool& changed) {
    const bool choose_clicked = ui::button(row, "Choose file");
    if (chosen_file) {
        muted_label(row, path_text(chosen_file->path) + "  (" +
                             std::to_string(chosen_file->bytes.size()) + " bytes)");
    } else {
        muted_label(row, "No file chosen");
    }
    if (choose_clicked && platform != nullptr && platform->open_file) {
        if (const std::optional<std::filesystem::path> path = platform->open_file(std::nullopt)) {
            Result<ByteList> bytes = read_chosen_message_file(*path, settings);
            if (bytes) {
                chosen_file = ChosenFile{*path, std::move(*bytes)};
                changed = true;
            } else {
                // The reason is the system's text; only the path in it may be ill-formed.
                status = utf8_lossy(bytes.error());
            }
        }
    }
}

void encode_button_row(ui::Ui& row, bool enabled, WindowState& state) {
    const bool encode_clicked = ui::button(row, "Encode to audio", enabled);
    if (encode_clicked) start_encoding(state);
}

}  // namespace

std::string estimate_line(std::uint64_t bit_count, const FramePlan& plan) {
    const std::uint64_t chunks = chunk_count(plan, bit_count);
    const std::uint64_t frames = frame_count(plan, bit_count);
    const double n = static_cast<double>(plan.n);
    const double f = static_cast<double>(frames);
    const double seconds = (n / static_cast<double>(plan.sr)) * f;
    const double megabytes = n * f * static_cast<double>(plan.channels()) * 2.0 / 1000000.0;
    return std::to_string(bit_count) + " bits, " + std::to_string(chunks) + " chunks, " +
           std::to_string(frames) + " frames, " + format_compact(seconds) + " s, about " +
           format_compact(megabytes) + " MB as WAV";
}

}  // namespace chirpex
