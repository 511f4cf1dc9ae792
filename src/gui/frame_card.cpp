// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/frame_card.h"

#include <algorithm>

#include "gui/labels.h"
#include "gui/spectrum_strip.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex {

namespace {

// Declared ahead because the table parts are defined after the two cards that use them.
void tone_list_section(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows);
void tone_list_body(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows);
void frame_table_grid(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows);

// Draws Prev, the frame number from 1, the count and Next, and applies the two buttons only after
// all are drawn, so every widget of the row is drawn from the same index. The range top is at
// least 1, so the drag range 1..last stays valid with no frames.
void frame_navigation(ui::Ui& ui, std::uint64_t& index, std::uint64_t frame_count) {
    const std::uint64_t last = std::max<std::uint64_t>(frame_count, 1);
    const bool prev_clicked = ui::button(ui, "Prev", index != 0);
    // The drag value shows the frame number from 1. It is bound to the stored index itself,
    // shifted for the call, because the toolkit tells drag values apart by the bound variable's
    // address and the stored one stays put from frame to frame.
    index += 1;
    ui::drag_u64(ui, index, 0.25F, 1, last);
    // The number after any drag decides whether Next is enabled. With 3 frames and index 2 the
    // number is 3, so Next is off and only Prev can move.
    const std::uint64_t number = index;
    index -= 1;
    muted_label(ui, "of " + std::to_string(frame_count));
    const bool next_clicked = ui::button(ui, "Next", number < frame_count);
    if (prev_clicked) index -= 1;
    if (next_clicked) index += 1;
}

}  // namespace

// Rows are built after navigation has applied its clicks, so a clicked frame shows at once; an
// index past the last frame yields no rows.
void encoded_frame_card(ui::Ui& ui, std::uint64_t& encode_frame, std::uint64_t frame_count,
                        const EncodeOutcome& encoded, const FramePlan& plan) {
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Frame");
    ui::row(ui, [&](ui::Ui& row) { frame_navigation(row, encode_frame, frame_count); });
    const std::vector<ToneFrame>& frames = encoded.framed.frames;
    const std::vector<ToneRow> rows = encode_frame < frames.size()
                                          ? plan_tone_rows(frames[encode_frame], plan)
                                          : std::vector<ToneRow>{};
    spectrum_strip(ui, plan, rows);
    tone_list_section(ui, plan, rows);
}

// Its rows come from the caller and are built before navigation runs, so a click here shows its
// frame on the next redraw.
void heard_frame_card(ui::Ui& ui, std::uint64_t& decode_frame, std::uint64_t frame_count,
                      const FramePlan& plan, const std::vector<ToneRow>& rows) {
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Heard in this frame");
    ui::row(ui, [&](ui::Ui& row) { frame_navigation(row, decode_frame, frame_count); });
    spectrum_strip(ui, plan, rows);
    tone_list_section(ui, plan, rows);
}

namespace {

void tone_list_section(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows) {
    ui::space(ui, 6.0F);
    // The table starts closed.
    ui::collapsing(ui, "Tone list", false, [&](ui::Ui& body) { tone_list_body(body, plan, rows); });
}

void tone_list_body(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows) {
    // Five columns, one for each heading that frame_table_grid writes.
    const ui::GridLayout layout{5, {16.0F, 3.0F}, true};
    ui::grid(ui, "tone_list_grid", layout,
             [&](ui::Ui& grid) { frame_table_grid(grid, plan, rows); });
}

// A header row comes first, then one row per tone. A silent tone shows "silent" in the chunk
// column, where its cells hold no chunk.
void frame_table_grid(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows) {
    for (const char* heading : {"ch", "slot", "frequency", "Hz", "chunk"}) muted_label(ui, heading);
    ui::end_row(ui);
    const ui::TextStyle number_style{std::nullopt, small_text_size, ui::Family::Monospace};
    for (const ToneRow& row : rows) {
        const ToneTableCells cells = tone_table_cells(row, plan);
        ui::label(ui, cells.ch);
        ui::label(ui, cells.slot);
        ui::label(ui, cells.frequency, number_style);
        ui::label(ui, cells.hz, number_style);
        if (row.heard) {
            ui::label(ui, cells.chunk, number_style);
        } else {
            ui::label(ui, "silent", ui::TextStyle{muted_colour});
        }
        ui::end_row(ui);
    }
}

}  // namespace

}  // namespace chirpex
