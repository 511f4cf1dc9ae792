// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chirpex {
namespace {

// Each setting has one refusal text, and the tests compare against it exactly.
constexpr const char* kDigits = "digits must be between 2 and 6";
constexpr const char* kStep = "Hz per step must be between 0.001 and 1000";
constexpr const char* kFrame = "frame length must be positive";

// Returns an empty string for a valid Status, else its error text.
std::string check(std::uint32_t digits, double step, double frame) {
    Settings s;
    s.digits = digits;
    s.step_hz = step;
    s.frame_secs = frame;
    const Status status = validate_settings(s);
    return status ? "" : status.error();
}

// Digits run 2 to 6 and step runs 0.001 to 1000, both inclusive; frame takes any positive finite
// value down to the smallest subnormal. NaN and both infinities fail step and frame, and negative
// zero counts as zero. Checks run digits, then step, then frame, so only the first failure is
// reported, as the last two rows show.
TEST(ValidateSettings, BoundsAndFirstFailureWins) {
    const struct {
        std::uint32_t digits;
        double step, frame;
        const char* error;
    } cases[] = {
        {2, 1, 1, ""},
        {6, 1, 1, ""},
        {0, 1, 1, kDigits},
        {1, 1, 1, kDigits},
        {7, 1, 1, kDigits},
        {4294967295u, 1, 1, kDigits},
        {5, 0.001, 1, ""},
        {5, 1000, 1, ""},
        {5, 0.000999, 1, kStep},
        {5, 1000.000001, 1, kStep},
        {5, NAN, 1, kStep},
        {5, INFINITY, 1, kStep},
        {5, -INFINITY, 1, kStep},
        {5, 1, 4.9e-324, ""},
        {5, 1, 0.0, kFrame},
        {5, 1, -0.0, kFrame},
        {5, 1, -1, kFrame},
        {5, 1, INFINITY, kFrame},
        {5, 1, NAN, kFrame},
        {9, NAN, 0, kDigits},
        {5, NAN, 0, kStep},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.digits, c.step, c.frame), c.error)
            << c.digits << " " << c.step << " " << c.frame;
    }
}

// Parsing trims surrounding whitespace, the ideographic space included, and folds only ASCII case,
// so the long s in ſeq is refused; the aliases are seq, linear, int, binary, bytes and file, and a
// longer word or an extra word is refused.
TEST(ParseNames, TrimAndAsciiCaseOnly) {
    EXPECT_EQ(parse_lut_mode(" spread\n"), LutMode::Spread);
    EXPECT_EQ(parse_lut_mode("SPREAD"), LutMode::Spread);
    EXPECT_EQ(parse_lut_mode("SEQ"), LutMode::Sequential);
    EXPECT_EQ(parse_lut_mode("Linear"), LutMode::Sequential);
    EXPECT_EQ(parse_lut_mode("\u3000sequential\u3000"), LutMode::Sequential);
    for (const char* bad : {"", "   ", "sequentially", "spread it", "ſeq"}) {
        EXPECT_FALSE(parse_lut_mode(bad).has_value()) << bad;
    }
    EXPECT_EQ(parse_kind("\tINT "), MessageKind::Integer);
    EXPECT_EQ(parse_kind("integer"), MessageKind::Integer);
    EXPECT_EQ(parse_kind("Binary"), MessageKind::Bits);
    EXPECT_EQ(parse_kind("bits"), MessageKind::Bits);
    EXPECT_EQ(parse_kind("BYTES"), MessageKind::File);
    EXPECT_EQ(parse_kind("file"), MessageKind::File);
    EXPECT_EQ(parse_kind("Text"), MessageKind::Text);
    EXPECT_FALSE(parse_kind("number").has_value());
    EXPECT_FALSE(parse_kind("").has_value());
    // The Kelvin sign lower-cases to k outside ASCII; it must not be folded.
    EXPECT_FALSE(parse_kind("\u212Aind").has_value());
}

// Each name that lut_mode_name and kind_name give parses back to the same value, for both modes
// and all four kinds.
TEST(Names, WrittenNamesReadBack) {
    for (const LutMode mode : {LutMode::Sequential, LutMode::Spread}) {
        EXPECT_EQ(parse_lut_mode(lut_mode_name(mode)), mode);
    }
    for (const MessageKind kind :
         {MessageKind::Text, MessageKind::Integer, MessageKind::Bits, MessageKind::File}) {
        EXPECT_EQ(parse_kind(kind_name(kind)), kind);
    }
    EXPECT_EQ(kind_name(MessageKind::Integer), "integer");
}

}  // namespace
}  // namespace chirpex
