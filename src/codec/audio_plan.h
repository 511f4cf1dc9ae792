// SPDX-License-Identifier: GPL-2.0-or-later
// The plan a WAV is decoded with: its own settings header when it has one, else the settings
// the user gives.
#pragma once

#include "plan.h"
#include "result.h"
#include "settings.h"
#include "wav.h"

namespace chirpex {

struct AudioPlan {
    FramePlan plan;
    MessageKind kind = MessageKind::Text;  // the header's kind, Text when it names none we know
};

// `kind_without_header` is the kind a file without a header is shown as.
Result<AudioPlan> plan_for_audio(const WavAudio& audio, const Settings& settings,
                                 MessageKind kind_without_header);

// Whether the file's sample rate and channel count are the plan's.
bool audio_fits_plan(const WavAudio& audio, const FramePlan& plan);

// The same for a file that is decoded where it lies.
Result<AudioPlan> plan_for_audio(const WavLayout& layout, const Settings& settings,
                                 MessageKind kind_without_header);
bool audio_fits_plan(const WavLayout& layout, const FramePlan& plan);

}  // namespace chirpex
