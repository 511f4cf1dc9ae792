// SPDX-License-Identifier: GPL-2.0-or-later
// Text helpers shared by the codec and both front ends: Unicode White_Space trimming, UTF-8
// scanning with replacement, the strict number readers and the number printers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace chirpex {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// One step of a UTF-8 scan. An ill-formed sequence yields valid = false and the length of its
// maximal subpart (at least 1), so that each such subpart stands for one U+FFFD.
struct Utf8Step {
    char32_t scalar;
    std::size_t length;
    bool valid;
};
Utf8Step next_utf8(std::string_view text, std::size_t pos);

// Appends the UTF-8 encoding of a scalar value.
void append_utf8(std::string& out, char32_t scalar);

// Decodes bytes as UTF-8, each maximal ill-formed subsequence becoming one U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

// Removes leading and trailing White_Space characters; inner characters are kept.
std::string_view trim_white_space(std::string_view text);

// Standard decimal syntax only: optional sign, digits with an optional point (at least one
// digit), optional exponent; or inf, infinity, nan in any case. Overflow gives an infinity and
// underflow a zero, as the nearest-value rule implies.
std::optional<double> parse_f64(std::string_view text);

// An optional single "+" then one or more ASCII digits, at most `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);

// Truncation towards zero with saturation; NaN and negatives give 0.
std::uint32_t saturate_u32(double value);
std::uint64_t saturate_u64(double value);

// The shortest decimal text that reads back to the same value, never with an exponent.
std::string format_shortest(double value);

// Fixed count of decimals, rounded to nearest with exact ties to the even digit; a negative
// count means none.
std::string format_fixed(double value, int decimals);

}  // namespace chirpex
