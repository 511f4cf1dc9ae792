// SPDX-License-Identifier: GPL-2.0-or-later
// The "Frame" card of an encoding and its twin for a decoding, "Heard in this frame": one frame at
// a time, its tones over the ten slots and as a table.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/plan.h"
#include "gui/tone_rows.h"
#include "gui/window_state.h"

namespace chirpex::ui {
struct Ui;
}

namespace chirpex {

// The index must already be at most frame_count - 1; the cards keep it there.
void encoded_frame_card(ui::Ui& ui, std::uint64_t& encode_frame, std::uint64_t frame_count,
                        const EncodeOutcome& encoded, const FramePlan& plan);
void heard_frame_card(ui::Ui& ui, std::uint64_t& decode_frame, std::uint64_t frame_count,
                      const FramePlan& plan, const std::vector<ToneRow>& rows);

}  // namespace chirpex
