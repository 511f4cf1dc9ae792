// SPDX-License-Identifier: GPL-2.0-or-later
#include "plan.h"

#include <cmath>

#include "text.h"

namespace chirpex {

namespace {

std::uint64_t pow10(std::uint32_t exponent) {
    std::uint64_t value = 1;
    for (std::uint32_t i = 0; i < exponent; ++i) value *= 10;
    return value;
}

std::string zero_padded(std::uint32_t value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

}  // namespace

PlanParameters derive_plan_parameters(const Settings& s) {
    // The rate is a whole number of kHz, which every player and converter takes; 2.5 times the
    // top tone keeps it clear of the Nyquist limit with room to spare; 8000 Hz is the lowest
    // rate that common audio software accepts. The steps stay in this order and in doubles:
    // another order rounds differently, can move k across a whole number, and a file without a
    // header would then no longer decode with the settings that wrote it.
    const double k = std::ceil(
        (((std::pow(10.0, static_cast<double>(s.digits)) + -1.0) * s.step_hz) * 2.5) / 1000.0);
    const std::uint32_t khz = saturate_u32(k);
    const std::uint32_t scaled = khz * 1000u;
    const std::uint32_t sr = scaled >= 8001u ? scaled : 8000u;
    std::uint64_t m = saturate_u64(std::round(s.frame_secs * s.step_hz));
    if (m == 0) m = 1;
    const std::uint64_t n =
        saturate_u64(std::round(static_cast<double>(sr) * static_cast<double>(m) / s.step_hz));
    return {sr, n, m};
}

Result<FramePlan> plan_for_settings(const Settings& settings) {
    if (Status valid = validate_settings(settings); !valid) return std::move(valid).take_error();
    const PlanParameters p = derive_plan_parameters(settings);
    return plan_with(settings, p.sr, p.n, p.m);
}

Result<FramePlan> plan_with(const Settings& settings, std::uint32_t sr, std::uint64_t n,
                            std::uint64_t m) {
    if (Status valid = validate_settings(settings); !valid) return std::move(valid).take_error();
    if (n < 1 || n > kMaxFrameSamples) {
        return Error{"a frame of " + std::to_string(n) + " samples is outside the supported 1 to " +
                     std::to_string(kMaxFrameSamples) + "; use a larger step or a smaller range"};
    }
    if (m < 1) return Error{"bins per step must be at least 1"};
    const std::uint64_t top_tone = pow10(settings.digits) - 1;
    std::uint64_t top_bin_twice = 0;
    if (__builtin_mul_overflow(m, top_tone * 2, &top_bin_twice) || top_bin_twice >= n) {
        return Error{"the highest frequency is above the Nyquist limit of this frame"};
    }
    const auto payload_count = static_cast<std::uint32_t>(pow10(settings.digits - 1));
    return FramePlan{build_lut(settings.lut, payload_count), settings, n, m, kToneAmplitude, sr};
}

double tone_hz(const FramePlan& plan, std::uint32_t tone) {
    return ((static_cast<double>(plan.sr) * static_cast<double>(plan.m)) /
            static_cast<double>(plan.n)) *
           static_cast<double>(tone);
}

std::string format_tone_number(const FramePlan& plan, std::uint32_t tone) {
    return zero_padded(tone, plan.settings.digits);
}

std::string format_chunk(const FramePlan& plan, std::uint32_t chunk) {
    const std::uint32_t count = plan.table.chunk_bits;
    std::string digits(count, '0');
    for (std::uint32_t i = 0; i < count && i < 32; ++i) {
        if ((chunk >> i) & 1U) digits[count - 1 - i] = '1';
    }
    return digits;
}

std::string format_payload(const FramePlan& plan, std::uint32_t payload) {
    return zero_padded(payload, plan.settings.digits - 1);
}

}  // namespace chirpex
