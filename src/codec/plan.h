// SPDX-License-Identifier: GPL-2.0-or-later
// The frame plan: everything one encoding or decoding run needs, fixed before it starts.
#pragma once

#include <cstdint>
#include <string>

#include "lut.h"
#include "result.h"
#include "settings.h"

namespace chirpex {

inline constexpr std::uint64_t kMaxFrameSamples = 8000000;
inline constexpr double kToneAmplitude = 0.09;

struct FramePlan {
    LookupTable table;
    Settings settings;
    std::uint64_t n = 0;  // samples per frame and channel, also the transform length
    std::uint64_t m = 0;  // transform bins per tone step
    double amplitude = kToneAmplitude;
    std::uint32_t sr = 0;

    std::uint64_t channels() const { return channel_count(settings); }
    bool operator==(const FramePlan&) const = default;
};

// The audio parameters that settings without a header imply.
struct PlanParameters {
    std::uint32_t sr;
    std::uint64_t n;
    std::uint64_t m;
};
PlanParameters derive_plan_parameters(const Settings& settings);

Result<FramePlan> plan_for_settings(const Settings& settings);
Result<FramePlan> plan_with(const Settings& settings, std::uint32_t sr, std::uint64_t n,
                            std::uint64_t m);

double tone_hz(const FramePlan& plan, std::uint32_t tone);
std::string format_tone_number(const FramePlan& plan, std::uint32_t tone);
// A chunk as the table shows it: its chunk_bits binary digits, the most significant first.
std::string format_chunk(const FramePlan& plan, std::uint32_t chunk);
// A payload as the table shows it: the D - 1 decimal digits it spans, zeros in front.
std::string format_payload(const FramePlan& plan, std::uint32_t payload);

}  // namespace chirpex
