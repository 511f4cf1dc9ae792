// SPDX-License-Identifier: GPL-2.0-or-later
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "fault.h"

namespace chirpex {

// Lists the White_Space code points explicitly: the controls 0x09 to 0x0D, space, and the
// non-ASCII spaces and separators.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Precondition: pos < text.size(), because the lead byte is read without a check.
Utf8Step next_utf8(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1, true};

    // Allowed range of the second byte and the count of continuation bytes, by lead byte; the
    // narrowed second-byte ranges exclude overlong forms, surrogates and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    std::size_t need;
    char32_t value;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, so they, stray continuation bytes
    // 0x80 to 0xBF and leads from 0xF5 up all reach the invalid branch with length 1.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        // E0 80 80 would be an overlong U+0000, so after E0 only A0 to BF pass; ED A0 80 would be
        // U+D800, so after ED only 80 to 9F pass.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return {0xFFFD, 1, false};
    }
    std::size_t len = 1;
    for (std::size_t k = 0; k < need; ++k) {
        // A truncated sequence reports the bytes consumed so far: E2 82 at the end of the text
        // gives length 2, one U+FFFD for both bytes.
        if (pos + len >= text.size()) return {0xFFFD, len, false};
        const unsigned char b = byte(pos + len);
        // The offending byte is not consumed, so the next scan starts at it: E2 41 yields U+FFFD
        // of length 1, then 'A'.
        if (b < lo || b > hi) return {0xFFFD, len, false};
        value = (value << 6) | (b & 0x3F);
        ++len;
        // Only the first continuation byte has a narrowed range; later ones return to 80 to BF.
        lo = 0x80;
        hi = 0xBF;
    }
    return {value, len, true};
}

// For U+00E9, 0xE9 >> 6 = 3 gives the lead 0xC3, and 0xE9 & 0x3F = 0x29 gives the continuation
// 0xA9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Step step = next_utf8(bytes, pos);
        if (step.valid) {
            // Well-formed sequences are copied as they stand rather than re-encoded.
            out.append(bytes.substr(pos, step.length));
        } else {
            append_utf8(out, 0xFFFD);
        }
        // Every step length is at least 1, so the loop always advances.
        pos += step.length;
    }
    return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string_view trim_white_space(std::string_view text) {
    // begin starts at size as a marker that no content has been seen yet; end follows the end of
    // the latest non-space character.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = next_utf8(text, pos);
        // Ill-formed bytes count as content, so trimming never removes them.
        if (!step.valid || !is_white_space(step.scalar)) {
            if (begin == text.size()) begin = pos;
            end = pos + step.length;
        }
        pos += step.length;
    }
    // Empty or all-space input leaves begin at size and end at 0, giving an empty view.
    if (begin >= end) return text.substr(0, 0);
    return text.substr(begin, end - begin);
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Only text is folded to lower case, so lower must already be lower-case ASCII.
bool equals_ascii_nocase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Checks the decimal syntax and, for a well-formed number, works out the decimal exponent of
// its first significant digit; that settles whether an out-of-range value overflowed or
// underflowed. Returns nullopt for a malformed text.
struct DecimalShape {
    bool has_nonzero = false;
    // For 123.4 there are three integer digits, so magnitude is 3 and 123.4 lies in [100, 1000).
    std::int64_t magnitude = 0;  // the value lies in [10^(magnitude-1), 10^magnitude)
};

std::optional<DecimalShape> decimal_shape(std::string_view s) {
    // The cap keeps exponent * 10 from overflowing on long digit runs; an exponent that large
    // already settles overflow or underflow.
    constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
    std::size_t i = 0;
    std::size_t digits = 0;
    DecimalShape shape;
    std::int64_t integer_digits = 0;  // significant digits before the point
    std::int64_t leading_fraction_zeros = 0;
    bool seen_point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.') {
            if (seen_point) return std::nullopt;
            seen_point = true;
        } else if (is_digit(c)) {
            ++digits;
            if (!shape.has_nonzero) {
                if (c != '0') {
                    shape.has_nonzero = true;
                    // Leading zeros of the integer part are skipped; the first nonzero digit
                    // before the point starts the count at 1.
                    if (!seen_point) integer_digits = 1;
                } else if (seen_point) {
                    // 0.005 has two such zeros, giving magnitude -2, and indeed 0.005 lies in
                    // [10^-3, 10^-2).
                    ++leading_fraction_zeros;
                }
            } else if (!seen_point) {
                ++integer_digits;
            }
        } else {
            break;
        }
    }
    // A lone "." or an empty body has no digits and is malformed.
    if (digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        // An exponent marker with no digits after it, or after its sign, is malformed.
        if (i == s.size()) return std::nullopt;
        for (; i < s.size(); ++i) {
            if (!is_digit(s[i])) return std::nullopt;
            exponent = std::min(kExponentCap, exponent * 10 + (s[i] - '0'));
        }
        if (negative) exponent = -exponent;
    }
    // 1.5e3 gives 1 + 3 = 4; 0.05e-2 gives -1 - 2 = -3.
    shape.magnitude = (integer_digits > 0 ? integer_digits : -leading_fraction_zeros) + exponent;
    return shape;
}

}  // namespace

std::optional<double> parse_f64(std::string_view text) {
    bool negative = false;
    std::string_view body = text;
    // The sign is removed here so that decimal_shape sees an unsigned body and rejects a second
    // sign, as in "+-1".
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ascii_nocase(body, "nan")) {
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    }
    const std::optional<DecimalShape> shape = decimal_shape(body);
    if (!shape) return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // On an out-of-range result from_chars leaves value untouched, so the magnitude decides:
        // 1e400 has magnitude 401 and becomes infinity, 1e-400 has -399 and becomes zero.
        value = shape->magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return sign * value;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Rejects before computing whenever value * 10 + digit would exceed max: for max 255,
        // value 25 and digit 6, (255 - 6) / 10 = 24 < 25, so 256 fails while 255 passes.
        if (digit > max || value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::uint32_t saturate_u32(double value) {
    // The negated test sends NaN to 0 along with zero and negatives.
    if (!(value > 0.0)) return 0;
    // 4294967295.0 is exact in a double, so anything below it truncates into range.
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

std::uint64_t saturate_u64(double value) {
    if (!(value > 0.0)) return 0;
    // 2^64 is exact in a double, and every double below it truncates to a value that fits.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

namespace {

// The integer digits of the largest finite double; fixed notation never needs more.
constexpr std::size_t kMaxIntegerDigits = 309;
// The decimals of the smallest subnormal double written out in full.
constexpr std::size_t kMaxShortestDecimals = 1074;

// Fixed notation into a buffer sized for the worst case: sign, integer digits, point and
// decimals. `precision` empty means the shortest text that reads back to the same value.
std::string fixed_text(double value, std::optional<int> precision) {
    const std::size_t decimals =
        precision ? static_cast<std::size_t>(*precision) : kMaxShortestDecimals;
    // With precision 2 the buffer is 2 + 309 + 2 = 313 bytes; with none it is 1385.
    std::string buffer(2 + kMaxIntegerDigits + decimals, '\0');
    char* const first = buffer.data();
    char* const last = first + buffer.size();
    const std::to_chars_result result =
        precision ? std::to_chars(first, last, value, std::chars_format::fixed, *precision)
                  : std::to_chars(first, last, value, std::chars_format::fixed);
    // to_chars fails only for lack of room, so this reports a buffer sized too small.
    if (result.ec != std::errc()) throw InternalFault("a number did not fit its text buffer");
    return std::string(first, result.ptr);
}

}  // namespace

std::string format_shortest(double value) {
    // An empty precision selects the shortest round-trip form in fixed notation, so 1e21 prints
    // all 22 digits instead of an exponent.
    return fixed_text(value, std::nullopt);
}

std::string format_fixed(double value, int decimals) {
    // A count of -3 is passed to to_chars as 0 decimals.
    return fixed_text(value, std::max(decimals, 0));
}

}  // namespace chirpex
