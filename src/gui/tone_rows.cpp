// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/tone_rows.h"

#include "codec/lut.h"
#include "codec/text.h"
#include "gui/labels.h"

namespace chirpex {

namespace {

// "{tone}  slot {slot}  {hz} Hz  chunk {bits}": a planned tone's label, the start of a heard one's.
std::string tone_label(const FramePlan& plan, std::uint32_t tone, std::uint32_t slot,
                       std::uint32_t chunk) {
    // For tone 34567 the label might read "34567  slot 3  6913.4 Hz  chunk 0101", each part
    // formatted from the plan.
    std::string label = format_tone_number(plan, tone);
    label += "  slot ";
    label += std::to_string(slot);
    label += "  ";
    label += format_compact(tone_hz(plan, tone));
    label += " Hz  chunk ";
    label += format_chunk(plan, chunk);
    return label;
}

}  // namespace

std::vector<ToneRow> plan_tone_rows(const ToneFrame& frame, const FramePlan& plan) {
    std::vector<ToneRow> rows;
    rows.reserve(frame.size());
    for (const ToneRecord& record : frame) {
        // A planned tone is drawn as heard at full level, so every planned bar reaches the full
        // height.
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
        // A tone that was heard has its chunk recovered from its payload through the table, and
        // its measured level is added with two decimals.
        if (report.present) {
            label = tone_label(plan, report.tone, report.slot,
                               chunk_for_payload(plan.table, report.payload));
            label += "  level ";
            label += format_fixed(report.level, 2);
        } else {
            // An absent tone gets only its slot, and heard = false makes bar_look draw it in the
            // silent colour whatever its level.
            label = "slot " + std::to_string(report.slot) + " silent";
        }
        rows.push_back(ToneRow{std::move(label), report.channel, report.tone,
                               static_cast<float>(report.level), report.present});
    }
    return rows;
}

ToneTableCells tone_table_cells(const ToneRow& row, const FramePlan& plan) {
    const std::uint32_t a = plan.table.payload_count;
    // A tone number splits into slot and payload by the payload count: with 10000 values, tone
    // 34567 gives slot 3 and payload 4567, shown as "3:4567".
    const std::uint32_t slot = row.tone / a;
    const std::uint32_t payload = row.tone % a;

    ToneTableCells cells;
    // Channel 0 is 'L'; any other channel is 'R'.
    cells.ch.assign(1, row.channel == 0 ? 'L' : 'R');
    cells.slot = std::to_string(slot);
    cells.frequency = cells.slot;
    cells.frequency += ':';
    cells.frequency += format_payload(plan, payload);
    cells.hz = format_compact(tone_hz(plan, row.tone));
    // A silent row's chunk cell stays empty, since no chunk was received for it.
    if (row.heard) {
        cells.chunk = format_chunk(plan, chunk_for_payload(plan.table, payload));
    }
    return cells;
}

}  // namespace chirpex
