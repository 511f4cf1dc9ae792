// The frame views: one frame at a time, its tones over the ten slots and as a table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/framing.h"
#include "codec/plan.h"
#include "gui/window_state.h"

namespace chirpex::ui {
struct Ui;
}

namespace chirpex {

// One tone of the shown frame as the views draw it.
struct ToneRow {
    std::string label;
    std::uint64_t channel = 0;  // 0 left, anything else right
    std::uint32_t tone = 0;
    float level = 1.0F;
    bool heard = true;

    bool operator==(const ToneRow&) const = default;
};

std::vector<ToneRow> plan_tone_rows(const ToneFrame& frame, const FramePlan& plan);
std::vector<ToneRow> analysis_tone_rows(const std::vector<ToneReport>& frame,
                                        const FramePlan& plan);

// The texts of one tone-table row; `chunk` is empty for a silent row.
struct ToneTableCells {
    std::string ch;
    std::string slot;
    std::string frequency;
    std::string hz;
    std::string chunk;
};
ToneTableCells tone_table_cells(const ToneRow& row, const FramePlan& plan);

// The index must already be at most frame_count - 1; the cards keep it there.
void encoded_frame_card(ui::Ui& ui, std::uint64_t& encode_frame, std::uint64_t frame_count,
                        const EncodeOutcome& encoded, const FramePlan& plan);
void heard_frame_card(ui::Ui& ui, std::uint64_t& decode_frame, std::uint64_t frame_count,
                      const FramePlan& plan, const std::vector<ToneRow>& rows);

void frame_navigation(ui::Ui& ui, std::uint64_t& index, std::uint64_t frame_count);
void tone_list_section(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows);
void tone_list_body(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows);
void frame_table_grid(ui::Ui& ui, const FramePlan& plan, const std::vector<ToneRow>& rows);

}  // namespace chirpex
