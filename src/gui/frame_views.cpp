/*
 * Turns one frame of tones into rows and texts for the frame views, and draws those views. An
 * encoding's planned frames become rows that are all heard at full level. A decoding's per-slot
 * reports become rows that carry the measured level and whether the tone was present.
 * tone_table_cells splits a row's tone number into slot and payload for the table. The cards draw
 * a navigation row, the spectrum strip and a collapsible tone table from the same rows, and the
 * caller keeps the frame index in range.
 */
#include "gui/frame_views.h"

#include <algorithm>

#include "codec/lut.h"
#include "codec/text.h"
#include "gui/labels.h"
#include "gui/spectrum_strip.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex {

namespace {

// "{tone}  slot {slot}  {hz} Hz  chunk {bits}": a planned tone's label, the start of a heard one's.
std::string tone_label(const FramePlan& plan, std::uint32_t tone, std::uint32_t slot,
                       std::uint32_t chunk) {
    std::string label = format_tone_number(plan, tone);
    label += "  slot ";
    label += std::to_string(slot);
    label += "  ";
    label += format_compact(tone_hz(plan, tone));
    label += " Hz  chunk ";
    label += binary_digits(chunk, plan.table.chunk_bits);
    return label;
}

}  // namespace

// Writes the lowest count bits of value, most significant first: value 5 with count 4 gives
// "0101". Positions past bit 31 stay '0', since shifting a 32-bit value by 32 or more is
// undefined.
std::string binary_digits(std::uint32_t value, std::uint32_t count) {
    std::string digits(count, '0');
    for (std::uint32_t i = 0; i < count && i < 32; ++i) {
        if ((value >> i) & 1U) digits[count - 1 - i] = '1';
    }
    return digits;
}

// A planned tone is always sounded, so every row is heard at level 1.
std::vector<ToneRow> plan_tone_rows(const ToneFrame& frame, const FramePlan& plan) {
    std::vector<ToneRow> rows;
    rows.reserve(frame.size());
    for (const ToneRecord& record : frame) {
        rows.push_back(ToneRow{tone_label(plan, record.tone, record.slot, record.chunk),
                               record.channel, record.tone, 1.0F, true});
    }
    return rows;
}

std::vector<ToneRow> analysis_tone_rows(const std::vector<ToneReport>& frame,
                                        const FramePlan& plan) {
    std::vector<ToneRow> rows;
    rows.reserve(frame.size());
    for (const ToneReport& report : frame) {
        std::string label;
        // A present tone's chunk is looked up from its heard payload, and its level is printed
        // with two decimals; an absent one is labelled only by its slot.
        if (report.present) {
            label = tone_label(plan, report.tone, report.slot,
                               chunk_for_payload(plan.table, report.payload));
            label += "  level ";
            label += format_fixed(report.level, 2);
        } else {
            label = "slot " + std::to_string(report.slot) + " silent";
        }
        rows.push_back(ToneRow{std::move(label), report.channel, report.tone,
                               static_cast<float>(report.level), report.present});
    }
    return rows;
}

// The tone number is slot * payload_count + payload: with payload_count 16, tone 37 is slot 2,
// payload 5. payload_count must not be zero.
ToneTableCells tone_table_cells(const ToneRow& row, const FramePlan& plan) {
    const std::uint32_t a = plan.table.payload_count;
    const std::uint32_t slot = row.tone / a;
    const std::uint32_t payload = row.tone % a;
    std::string padded = std::to_string(payload);
    // The payload is zero-padded to one digit fewer than the settings' digit count, and not padded
    // when that count is 0. With digits 3, payload 5 gives "05" and the frequency cell "2:05".
    const std::size_t width = plan.settings.digits > 0 ? plan.settings.digits - 1 : 0;
    if (padded.size() < width) padded.insert(0, width - padded.size(), '0');

    ToneTableCells cells;
    // Channel 0 is left; any other channel is right.
    cells.ch.assign(1, row.channel == 0 ? 'L' : 'R');
    cells.slot = std::to_string(slot);
    cells.frequency = cells.slot;
    cells.frequency += ':';
    cells.frequency += padded;
    cells.hz = format_compact(tone_hz(plan, row.tone));
    // Silent rows keep an empty chunk cell.
    if (row.heard) {
        cells.chunk = binary_digits(chunk_for_payload(plan.table, payload), plan.table.chunk_bits);
    }
    return cells;
}

// Prev takes effect before the drag value is drawn, so the drag shows the new number at once; Next
// takes effect after, from the number the drag left.
void frame_navigation(ui::Ui& ui, std::uint64_t& index, std::uint64_t frame_count) {
    const std::uint64_t last = std::max<std::uint64_t>(frame_count, 1);
    if (ui::button(ui, "Prev", index != 0)) index -= 1;
    // The drag value shows the frame number from 1. It is bound to the stored index itself,
    // shifted for the call, because the toolkit tells drag values apart by the bound variable's
    // address and the stored one stays put from frame to frame.
    index += 1;
    ui::drag_u64(ui, index, 0.25F, 1, last);
    const std::uint64_t number = index;
    index -= 1;
    muted_label(ui, "of " + std::to_string(frame_count));
    if (ui::button(ui, "Next", number < frame_count)) index += 1;
}

void encoded_frame_card(ui::Ui& ui, std::uint64_t& encode_frame, std::uint64_t frame_count,
                        const EncodeOutcome& encoded, const FramePlan& plan) {
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Frame");
    ui::row(ui, [&](ui::Ui& row) { frame_navigation(row, encode_frame, frame_count); });
    const std::vector<ToneFrame>& frames = encoded.framed.frames;
    // An index past the last planned frame yields no rows.
    const std::vector<ToneRow> rows = encode_frame < frames.size()
                                          ? plan_tone_rows(frames[encode_frame], plan)
                                          : std::vector<ToneRow>{};
    spectrum_strip(ui, plan, rows);
    tone_list_section(ui, plan, rows);
}

void heard_frame_card(ui::Ui& ui, std::uint64_t& decode_frame, std::uint64_t frame_count,
                      const FramePlan& plan, const std::vector<ToneRow>& rows) {
    ui::set_min_width(ui, ui::available_width(ui));
    section_heading(ui, "Heard in this frame");
    // The rows come from the caller, so navigating here changes what they show only on the next
    // redraw.
    ui::row(ui, [&](ui::Ui& row) { frame_navigation(row, decode_frame, frame_count); });
    spectrum_strip(ui, plan, rows);
    tone_list_section(ui, plan, rows);
}

void tone_list_section(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows) {
    ui::space(ui, 6.0F);
    ui::collapsing(ui, "Tone list", false, [&](ui::Ui& body) { tone_list_body(body, plan, rows); });
}

void tone_list_body(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows) {
    const ui::GridLayout layout{5, {16.0F, 3.0F}, true};
    ui::grid(ui, "tone_list_grid", layout,
             [&](ui::Ui& grid) { frame_table_grid(grid, plan, rows); });
}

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

}  // namespace chirpex
