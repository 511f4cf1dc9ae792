// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/settings_column.h"

#include "codec/framing.h"
#include "codec/text.h"
#include "gui/labels.h"

namespace chirpex {

namespace {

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

}  // namespace

// Every control edits `state.settings` in place, and the plan below is derived again from those
// settings on each call.
void settings_column(ui::Ui& ui, WindowState& state) {
    Settings& settings = state.settings;
    ui::label(ui, "Chirpex", ui::TextStyle{std::nullopt, title_text_size});
    muted_label(ui, "binary and audio, through a lookup table");
    ui::space(ui, 10);
    section_heading(ui, "Settings");
    ui::label(ui, range_text(settings.digits));
    // The slider keeps digits between 2 and 6, so range_text never counts past six digits here.
    ui::slider_u32(ui, settings.digits, 2, 6, "digits");
    ui::space(ui, 2);
    ui::row(ui, [&](ui::Ui& row) { step_row(row, settings.step_hz); });
    ui::row(ui, [&](ui::Ui& row) { frame_length_row(row, settings.frame_secs); });
    ui::row(ui, [&](ui::Ui& row) { lut_mode_row(row, settings.lut); });
    ui::checkbox(ui, "Stereo, left channel first", settings.stereo);
    ui::row(ui, [&](ui::Ui& row) { preset_row(row, settings); });
    ui::space(ui, 8);

    // A plan that fails shows only its error in the failure colour; the derived grid, the
    // high-tone note and the lookup table are all skipped until the settings give a valid plan
    // again.
    const Result<FramePlan> plan = plan_for_settings(settings);
    if (!plan) {
        ui::label(ui, plan.error(), ui::TextStyle{failure_colour});
        return;
    }
    ui::grid(ui, "derived", ui::GridLayout{2, {14, 4}, false, true},
             [&](ui::Ui& grid) { plan_info_grid(grid, *plan); });
    if (shows_high_tone_note(*plan)) {
        ui::space(ui, 4);
        ui::label(ui, "Tones above 20 kHz are fine in a WAV but a speaker will not reproduce them.",
                  ui::TextStyle{muted_colour, small_text_size, ui::Family::Proportional});
    }
    ui::space(ui, 10);
    ui::collapsing(ui, "Lookup table", true,
                   [&](ui::Ui& body) { lut_listing(body, *plan, state.lut_probe); });
}

namespace {

void step_row(ui::Ui& row, double& step_hz) {
    ui::drag_f64(row, step_hz, 0.01, 0.001, 1000.0, 3);
    ui::label(row, "Hz per step");
}

void frame_length_row(ui::Ui& row, double& frame_secs) {
    ui::drag_f64(row, frame_secs, 0.05, 0.05, 120.0, 2);
    ui::label(row, "seconds per frame");
}

void lut_mode_row(ui::Ui& row, LutMode& lut) {
    ui::label(row, "LUT");
    ui::combo(row, "lut", lut_mode_name(lut), [&](ui::Ui& list) { lut_mode_selector(list, lut); });
}

void lut_mode_selector(ui::Ui& list, LutMode& lut) {
    ui::selectable_value(list, lut, LutMode::Sequential, "sequential");
    ui::selectable_value(list, lut, LutMode::Spread, "spread");
}

void preset_row(ui::Ui& row, Settings& settings) {
    // Both buttons are drawn before either acts, so the row keeps its layout in the frame where
    // one is clicked.
    const bool default_clicked = ui::button(row, "Default");
    const bool audible_clicked =
        ui::button(row, "Audible scale", true, "0.2 Hz per step puts 00000-99999 under 20 kHz");
    // Default resets every setting, digits, LUT mode and stereo included.
    if (default_clicked) settings = Settings{};
    // Audible scale changes only the step and the frame length, keeping the other settings.
    if (audible_clicked) {
        settings.step_hz = 0.2;
        settings.frame_secs = 5.0;
    }
}

void plan_info_grid(ui::Ui& grid, const FramePlan& plan) {
    for (const PlanRow& row : plan_rows(plan)) grid_row(grid, row.name, row.value);
}

void grid_row(ui::Ui& grid, std::string_view name, const std::string& value) {
    muted_label(grid, name);
    ui::label(grid, value);
    ui::end_row(grid);
}

void lut_listing(ui::Ui& ui, const FramePlan& plan, std::uint32_t& lut_probe) {
    // The table's final index, for the listing's last row and as the probe's upper bound.
    const auto last = static_cast<std::uint32_t>(plan.table.entries.size() - 1);
    // The head lists indices 0 to 3, then an ellipsis and the last index; a table of 16 entries
    // reads 0, 1, 2, 3, ..., 15.
    for (std::uint32_t i = 0; i < 4; ++i) small_label(ui, lut_row_text(plan, i));
    small_label(ui, "...");
    small_label(ui, lut_row_text(plan, last));
    ui::space(ui, 4);
    ui::row(ui, [&](ui::Ui& row) { lut_probe_row(row, lut_probe, last); });
    // The probed row follows the probe as it is dragged, so any entry between the head and the
    // last can be looked up.
    small_label(ui, lut_row_text(plan, lut_probe));
    muted_label(ui, lut_summary_text(plan));
}

void lut_probe_row(ui::Ui& row, std::uint32_t& lut_probe, std::uint32_t last) {
    // The bounds passed are 0 and last, the table's first and final index.
    ui::drag_u32(row, lut_probe, 0.25F, 0, last);
}

}  // namespace

std::string range_text(std::uint32_t digits) {
    // Powers of ten are built in 64 bits: six digits give top = 1000000, and the text reads "Range
    // 000000 to 999999".
    std::uint64_t top = 1;
    for (std::uint32_t i = 0; i < digits; ++i) top *= 10;
    return "Range  " + std::string(digits, '0') + " to " + std::to_string(top - 1);
}

bool shows_high_tone_note(const FramePlan& plan) {
    // Strictly above: a top tone of exactly 20000 Hz shows no note.
    return tone_hz(plan, top_tone(plan)) > 20000.0;
}

std::array<PlanRow, 7> plan_rows(const FramePlan& plan) {
    const std::uint64_t c = plan.table.chunk_bits;
    // Bits per frame are chunk bits times tones per frame: with c = 4 and 20 tones, 80 bits.
    const std::uint64_t per_frame = c * tones_per_frame(plan);
    // Frame length in seconds: 240000 samples at 48000 Hz give 5.000 s, and with 80 bits per frame
    // the Rate row reads 16 bits/s.
    const double secs = static_cast<double>(plan.n) / static_cast<double>(plan.sr);
    return {{
        {"Chunk", std::to_string(c) + " bits"},
        {"Per frame", std::to_string(per_frame) + " bits"},
        {"Frame", format_fixed(secs, 3) + " s, " + std::to_string(plan.n) + " samples"},
        {"Rate", format_compact(static_cast<double>(per_frame) / secs) + " bits/s"},
        {"Sample rate", std::to_string(plan.sr) + " Hz"},
        {"Top tone", format_compact(tone_hz(plan, top_tone(plan))) + " Hz"},
        {"Step", format_compact(tone_hz(plan, 1)) + " Hz"},
    }};
}

std::string lut_row_text(const FramePlan& plan, std::uint32_t index) {
    // The chunk index on the left, the payload the table maps it to on the right.
    return format_chunk(plan, index) + "  ->  " +
           format_payload(plan, payload_for_chunk(plan.table, index));
}

std::string lut_summary_text(const FramePlan& plan) {
    // Entries counts chunk indices, while payload_count counts the values they map into.
    return std::to_string(plan.table.entries.size()) + " entries into " +
           std::to_string(plan.table.payload_count) + " payload values";
}

}  // namespace chirpex
