// SPDX-License-Identifier: GPL-2.0-or-later
// The tones of one frame as the frame views and the spectrum strip show them: their rows and the
// texts of the tone table, from the plan or from the analysis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/framing.h"
#include "codec/plan.h"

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

}  // namespace chirpex
