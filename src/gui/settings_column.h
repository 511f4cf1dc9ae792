// SPDX-License-Identifier: GPL-2.0-or-later
// The left-hand column: the settings controls, the plan they give and the lookup-table listing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/plan.h"
#include "gui/toolkit/toolkit.h"
#include "gui/window_state.h"

namespace chirpex {

void settings_column(ui::Ui& ui, WindowState& state);

// "Range  00000 to 99999" for five digits.
std::string range_text(std::uint32_t digits);

struct PlanRow {
    std::string_view name;
    std::string value;
};
// Chunk, Per frame, Frame, Rate, Sample rate, Top tone, Step.
std::array<PlanRow, 7> plan_rows(const FramePlan& plan);

// Whether the highest tone number, 10^D - 1, lies above 20 kHz.
bool shows_high_tone_note(const FramePlan& plan);

// "{index in c binary digits}  ->  {payload in D - 1 digits}".
std::string lut_row_text(const FramePlan& plan, std::uint32_t index);
// "{d} entries into {a} payload values".
std::string lut_summary_text(const FramePlan& plan);

}  // namespace chirpex
