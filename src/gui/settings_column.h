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

// The rows of the column, each drawn into a horizontal row.
void step_row(ui::Ui& row, double& step_hz);
void frame_length_row(ui::Ui& row, double& frame_secs);
void lut_mode_row(ui::Ui& row, LutMode& lut);
void lut_mode_selector(ui::Ui& list, LutMode& lut);
void preset_row(ui::Ui& row, Settings& settings);

void plan_info_grid(ui::Ui& grid, const FramePlan& plan);
void grid_row(ui::Ui& grid, std::string_view name, const std::string& value);

// Head and last rows of the table, the probe and the probed row. Holds the probe inside the
// table.
void lut_listing(ui::Ui& ui, const FramePlan& plan, std::uint32_t& lut_probe);
void lut_probe_row(ui::Ui& row, std::uint32_t& lut_probe, std::uint32_t last);

// "Range  00000 to 99999" for five digits.
std::string range_text(std::uint32_t digits);

struct PlanRow {
    std::string_view name;
    std::string value;
};
// Chunk, Per frame, Frame, Rate, Sample rate, Top tone, Step.
std::array<PlanRow, 7> plan_rows(const FramePlan& plan);

// The frequency of one tone step, and of the highest tone number 10^D - 1.
double step_frequency(const FramePlan& plan);
double top_tone_frequency(const FramePlan& plan);
bool shows_high_tone_note(const FramePlan& plan);

// "{index in c binary digits}  ->  {payload in D - 1 digits}".
std::string lut_row_text(const FramePlan& plan, std::uint32_t index);
// "{d} entries into {a} payload values".
std::string lut_summary_text(const FramePlan& plan);

}  // namespace chirpex
