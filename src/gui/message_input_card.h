// The message input card: the kind of message, its editor, what it will cost as audio, and
// "Encode to audio".
#pragma once

#include <cstdint>
#include <string>

#include "codec/plan.h"
#include "codec/result.h"
#include "gui/toolkit/toolkit.h"
#include "gui/window_state.h"

namespace chirpex {

// `busy`: a background job runs, so no encoding may start.
void message_input_card(ui::Ui& ui, WindowState& state, bool busy);

// The four kinds; a change of kind recomputes the input bits at once.
void input_kind_row(ui::Ui& row, WindowState& state);

// "Choose file" and the file line. A file that was read replaces `chosen_file` and sets
// `changed`; one that cannot be read leaves it and says why in `status`.
void file_input_row(ui::Ui& row, const WindowPlatform* platform,
                    std::optional<ChosenFile>& chosen_file, std::string& status, bool& changed);

void encode_button_row(ui::Ui& row, bool enabled, WindowState& state);

// The plan the estimate is made with: the settings checked, then sr, n and m derived as for
// any encoding.
Result<FramePlan> estimate_plan(const Settings& settings);

// "{B} bits, {chunks} chunks, {frames} frames, {s} s, about {MB} MB as WAV", counting the
// end marker in the chunks and only the 16-bit samples in the size.
std::string estimate_line(std::uint64_t bit_count, const FramePlan& plan);

}  // namespace chirpex
