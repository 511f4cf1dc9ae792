// SPDX-License-Identifier: GPL-2.0-or-later
// The five user-facing settings, their check, and the table-mode and message-kind names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "result.h"

namespace chirpex {

enum class LutMode : std::uint8_t { Sequential = 0, Spread = 1 };

enum class MessageKind : std::uint8_t { Text = 0, Integer = 1, Bits = 2, File = 3 };

// The defaults, 1 Hz per step, 1-second frames, 5 digits, sequential table and mono, all pass
// validate_settings.
struct Settings {
    double step_hz = 1.0;
    double frame_secs = 1.0;
    std::uint32_t digits = 5;
    LutMode lut = LutMode::Sequential;
    bool stereo = false;

    // Defaulted equality compares every field; the doubles compare by value, so settings holding
    // NaN never equal themselves.
    bool operator==(const Settings&) const = default;
};

// Stereo gives 2 channels, mono 1.
inline std::uint64_t channel_count(const Settings& settings) {
    return settings.stereo ? 2 : 1;
}

// Settings accepts any values; this is where the ranges of digits, step and frame length are
// enforced.
Status validate_settings(const Settings& settings);

std::string_view lut_mode_name(LutMode mode);
std::optional<LutMode> parse_lut_mode(std::string_view name);

std::string_view kind_name(MessageKind kind);
std::optional<MessageKind> parse_kind(std::string_view name);

}  // namespace chirpex
