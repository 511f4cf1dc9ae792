// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/decoded_message_card.h"

#include <string>

#include "codec/bits.h"
#include "gui/labels.h"
#include "gui/look.h"
#include "gui/toolkit/read_only_text.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex {

namespace {

// Each of the four choices writes its kind into view_kind when clicked, so the caller sees the new
// kind as soon as the row returns.
void view_kind_row(ui::Ui& ui, MessageKind& view_kind, const BitList& bits) {
    ui::selectable_value(ui, view_kind, MessageKind::Text, "text");
    ui::selectable_value(ui, view_kind, MessageKind::Integer, "integer");
    ui::selectable_value(ui, view_kind, MessageKind::Bits, "bits");
    ui::selectable_value(ui, view_kind, MessageKind::File, "file");
    ui::label(ui, std::to_string(bits.size()) + " bits", ui::TextStyle{bit_count_colour});
}

}  // namespace

// Warnings are listed even when no message was found; a failed message shows only its error, with
// no kind row or text field.
void decoded_message_card(ui::Ui& ui, DecodeOutcome& decoded) {
    const DecodeReport& report = decoded.report;
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Message");
    muted_label(ui, decoded.source + ": " + std::to_string(report.frames.size()) + " frames, " +
                        std::to_string(report.chunks.size()) + " chunks of " +
                        std::to_string(decoded.plan.table.chunk_bits) + " bits");
    const ui::TextStyle failure_style{failure_colour};
    for (const std::string& warning : report.warnings) ui::label(ui, warning, failure_style);
    if (!report.message) {
        ui::label(ui, report.message.error(), failure_style);
        return;
    }
    const BitList& bits = report.message.value();
    // The kind row runs before the text is rendered, so a clicked kind shows in the same frame.
    ui::row(ui, [&](ui::Ui& row) { view_kind_row(row, decoded.view_kind, bits); });

    // Rendered anew every frame; the field shows this text and never keeps what is typed.
    const std::string text = render_message(decoded.view_kind, bits);
    ui::TextEdit field;
    field.rows = 4;
    field.style = ui::TextStyle{std::nullopt, editor_text_size, ui::Family::Monospace};
    field.id = "decoded_message";
    ui::read_only_text_multiline(ui, text, field);
}

}  // namespace chirpex
