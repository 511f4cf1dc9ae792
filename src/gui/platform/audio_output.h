// SPDX-License-Identifier: GPL-2.0-or-later
// Playback on the system's default audio output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "codec/large_memory.h"
#include "codec/result.h"

namespace chirpex {

// Sound being played. Releasing the record closes the device, which silences it.
struct AudioOutput {
    std::shared_ptr<void> device;        // the opened default output device
    std::function<bool()> still_queued;  // the player: whether sound is still queued
};

// Opens the default output device for the given rate and channel count with 32-bit float
// samples, queues the interleaved samples whole and starts playing. A rate the device cannot
// take is converted, not refused. Releasing the result closes the device, which silences it.
// Fails with "No audio output: " and the system's reason.
Result<AudioOutput> play_on_default_output(std::shared_ptr<const SampleList> samples,
                                           std::uint32_t channels, std::uint32_t sample_rate);

}  // namespace chirpex
