// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace chirpex {
namespace {

// Each pair of hex digits becomes one byte through std::stoi in base 16; because the loop needs i
// + 1 inside the string, an odd last digit is dropped, and a pair that is not hex makes stoi
// throw. Example: "4a7f" gives the two bytes 0x4A and 0x7F.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// Python's decoder follows the recommended maximal-subpart practice; it is the oracle here.
// All cases go through one interpreter, each result ended by a NUL byte.
std::vector<std::string> python_decode(const std::vector<std::string>& hexes) {
    // Each case goes to the script as its own argument; the "replace" handler turns every
    // ill-formed part into U+FFFD, the text is encoded back to UTF-8, and a NUL follows each
    // result so that the results can be split apart.
    std::string command =
        "python3 -c 'import sys\nfor h in sys.argv[1:]: sys.stdout.buffer.write("
        "bytes.fromhex(h).decode(\"utf-8\", \"replace\").encode() + b\"\\0\")'";
    for (const std::string& hex : hexes) command += " '" + hex + "'";
    // The shell runs the command and its standard output is read in 256-byte pieces until fread
    // returns nothing.
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // pclose gives the command's exit status; it is nonzero when the script failed, for example
    // when python3 cannot be run or raised an error.
    EXPECT_EQ(pclose(pipe), 0);
    std::vector<std::string> results;
    // Splits the output at each NUL, and anything after the last NUL is dropped. Example:
    // "a\0\0b\0" gives "a", "" and "b". A run that was cut short therefore gives fewer results
    // than cases, which the size check below catches.
    for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos;
         start = end + 1) {
        results.push_back(out.substr(start, end - start));
    }
    return results;
}

TEST(Utf8Lossy, MatchesPythonOnIllFormedSequences) {
    const std::vector<std::string> cases = {
        "",                          // empty
        "48692c20e282ac20f09f9880",  // valid ASCII, euro sign, emoji
        "c328",                      // truncated two-byte sequence
        "e282",                      // truncated three-byte sequence at the end
        "f09f98",                    // truncated four-byte sequence at the end
        "e28241",                    // truncated then ASCII
        "c0af",                      // overlong slash (C0 is never valid)
        "e080af",                    // overlong three-byte form
        "f08080af",                  // overlong four-byte form
        "eda080",                    // surrogate D800
        "edbfbf",                    // surrogate DFFF
        "f4908080",                  // above U+10FFFF
        "f5808080",                  // lead byte F5
        "ff",                        // lone FF
        "80",                        // lone continuation byte
        "80bfbf41",                  // run of continuation bytes
        "f0808080f09f9880c3",        // mixed
        "e1a0c0",                    // second byte fine, third not
        "f48fbfbf",                  // U+10FFFF itself
        "efbfbd",                    // an encoded U+FFFD
    };
    const std::vector<std::string> expected = python_decode(cases);
    // A count mismatch would pair each case with the wrong oracle result, so the test stops here
    // instead.
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(utf8_lossy(from_hex(cases[i])), expected[i]) << cases[i];
    }
}

TEST(TrimWhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEndsOnly) {
    EXPECT_EQ(trim_white_space(" \t\n spread\r\n"), "spread");
    // U+3000 takes three bytes in UTF-8, so it is removed as a whole character, not byte by byte.
    EXPECT_EQ(trim_white_space("\u3000seq\u3000"), "seq");
    // Several multi-byte White_Space characters sit at both ends; all of them go, while the ASCII
    // space in the middle stays.
    EXPECT_EQ(trim_white_space("\u00a0\u2028a b\u205f\u0085"), "a b");
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_white_space(""), "");
    // U+200B is not White_Space, and ill-formed bytes are kept.
    EXPECT_EQ(trim_white_space("\u200bx"), "\u200bx");
    // The lone 0xFF byte stays as it is, and only the spaces on either side of it are removed.
    EXPECT_EQ(trim_white_space(" \xff "), "\xff");
}

TEST(ParseF64, AcceptsStandardDecimalSyntax) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1", 1.0},
        {"+1", 1.0},
        {"-2.5", -2.5},
        {"1.", 1.0},
        {".5", 0.5},
        {"1e0", 1.0},
        {"1E+2", 100.0},
        {"1.000", 1.0},
        {"007", 7.0},
        {"-0", -0.0},
        {"1e400", INFINITY},
        {"-1e400", -INFINITY},
        {"1e-400", 0.0},
        {"4.9e-324", 4.9e-324},
        {"0.000000000000000000000000000000000000000000000000001e-300", 0.0},
        {"1000000000000000000000000000000000000000000000000000e300", INFINITY},
        {"INF", INFINITY},
        {"-Infinity", -INFINITY},
        {"iNfInItY", INFINITY},
    };
    // EXPECT_EQ alone treats -0.0 and 0.0 as equal, so the sign bit is also compared; this is what
    // makes the "-0" case count.
    for (const auto& c : cases) {
        const std::optional<double> got = parse_f64(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.value) << c.text;
        EXPECT_EQ(std::signbit(*got), std::signbit(c.value)) << c.text;
    }
    // NaN never compares equal, not even to itself, so only isnan is checked and its sign is not.
    EXPECT_TRUE(std::isnan(*parse_f64("nan")));
    EXPECT_TRUE(std::isnan(*parse_f64("-NaN")));
}

// Refused inputs include surrounding spaces, hex, digit separators, NaN payloads, partial words,
// repeated signs, a comma decimal and a digit from outside ASCII.
TEST(ParseF64, RefusesEverythingElse) {
    for (const char* text : {"", "+", "-", ".", "1e", "1e+", "e5", " 1", "1 ", "0x10", "1_000",
                             "nan(1)", "infinit", "1.2.3", "--1", "+-1", "1,5", "١"}) {
        EXPECT_FALSE(parse_f64(text).has_value()) << text;
    }
}

TEST(ParseUnsigned, DigitsWithOptionalPlusWithinTheLimit) {
    EXPECT_EQ(parse_unsigned("+7", 100), 7u);
    EXPECT_EQ(parse_unsigned("007", 100), 7u);
    // A value equal to the limit is accepted at both the 32-bit and the 64-bit edge.
    EXPECT_EQ(parse_unsigned("4294967295", 4294967295u), 4294967295u);
    EXPECT_EQ(parse_unsigned("18446744073709551615", UINT64_MAX), UINT64_MAX);
    for (const char* text : {"", "+", "-5", " 5", "5 ", "++5", "1e3", "4294967296"}) {
        EXPECT_FALSE(parse_unsigned(text, 4294967295u).has_value()) << text;
    }
    // One past UINT64_MAX must be refused and must not wrap around to a small number.
    EXPECT_FALSE(parse_unsigned("18446744073709551616", UINT64_MAX).has_value());
}

// The limit is checked for a single digit as well. Example: "5" with a limit of 3 is refused, "0"
// with a limit of 0 is accepted, and "13" with a limit of 12 is refused.
TEST(ParseUnsigned, ALimitBelowNineHoldsForASingleDigit) {
    const struct {
        const char* text;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"5", 3, std::nullopt}, {"3", 3, 3},
        {"4", 3, std::nullopt}, {"0", 0, 0},
        {"1", 0, std::nullopt}, {"9", 8, std::nullopt},
        {"12", 12, 12},         {"13", 12, std::nullopt},
    };
    for (const auto& c : cases) {
        // An empty optional equals std::nullopt, so refusals and accepted values are both checked
        // by the same comparison.
        EXPECT_EQ(parse_unsigned(c.text, c.max), c.value) << c.text << " at most " << c.max;
    }
}

TEST(Saturate, TruncatesTowardsZeroAndClamps) {
    // The fraction is cut off, not rounded: 5.9 gives 5.
    EXPECT_EQ(saturate_u32(5.9), 5u);
    EXPECT_EQ(saturate_u32(-1.0), 0u);
    // NaN has no order, so it is pinned to 0 and not to either limit.
    EXPECT_EQ(saturate_u32(NAN), 0u);
    EXPECT_EQ(saturate_u32(INFINITY), 4294967295u);
    EXPECT_EQ(saturate_u32(4294967296.0), 4294967295u);
    // 2^63 is exact as a double and lies inside the range, so it converts unchanged; 1e30 lies
    // beyond the range and clamps to the maximum.
    EXPECT_EQ(saturate_u64(9223372036854775808.0), 9223372036854775808u);
    EXPECT_EQ(saturate_u64(1e30), UINT64_MAX);
    EXPECT_EQ(saturate_u64(-INFINITY), 0u);
}

TEST(FormatShortest, RoundTripsWithoutExponent) {
    EXPECT_EQ(format_shortest(1.0), "1");
    EXPECT_EQ(format_shortest(0.5), "0.5");
    EXPECT_EQ(format_shortest(0.001), "0.001");
    EXPECT_EQ(format_shortest(1000.0), "1000");
    EXPECT_EQ(format_shortest(1e-7), "0.0000001");
    EXPECT_EQ(format_shortest(1e21), "1" + std::string(21, '0'));
    // The sum 0.1 + 0.2 is not the double nearest 0.3, so 17 significant digits are needed to read
    // it back.
    EXPECT_EQ(format_shortest(0.1 + 0.2), "0.30000000000000004");
    for (const double v : {7.5, 0.2, 123456.789, 4.9e-324, 1.7976931348623157e308}) {
        EXPECT_EQ(*parse_f64(format_shortest(v)), v);
    }
    // The longest texts of all, the negative extremes; every whole double is written exactly.
    EXPECT_EQ(format_shortest(-4.9e-324), "-0." + std::string(323, '0') + "5");
    char exact[400];
    // %.0f prints the exact whole value of the largest double; every double this large is a whole
    // number, so format_shortest must give the same digits.
    const int length = std::snprintf(exact, sizeof exact, "%.0f", -1.7976931348623157e308);
    EXPECT_EQ(format_shortest(-1.7976931348623157e308), std::string(exact, length));
}

// 0.125, 0.375, 2.5, 3.5 and 0.25 are exact in binary, so each one is a true tie and rounds to the
// even last digit: 0.12, 0.38, 2, 4 and 0.2.
TEST(FormatFixed, RoundsExactTiesToEven) {
    EXPECT_EQ(format_fixed(0.125, 2), "0.12");
    EXPECT_EQ(format_fixed(0.375, 2), "0.38");
    EXPECT_EQ(format_fixed(2.5, 0), "2");
    EXPECT_EQ(format_fixed(3.5, 0), "4");
    EXPECT_EQ(format_fixed(0.25, 1), "0.2");
    // The requested decimal is kept even when it is zero.
    EXPECT_EQ(format_fixed(99999.0, 1), "99999.0");
    EXPECT_EQ(format_fixed(1.0005, 3), "1.000");  // 1.0005 lies just below the tie
}

// The C library's printf writes the exact value too; every digit must agree, however long.
TEST(FormatFixed, MatchesPrintfForHugeValuesAndManyDecimals) {
    // The values cover the largest magnitudes, the smallest subnormal, negative zero (printf keeps
    // its sign) and values with no exact binary form.
    for (const double v : {1e308, -1.7976931348623157e308, 4.9e-324, -0.0, 0.1, 2.5, 123456.789}) {
        // 1100 decimals are enough to show every digit of 2^-1074, which has 1074 places after the
        // point.
        for (const int decimals : {0, 3, 100, 400, 1100}) {
            // The longest text here is about 309 whole digits plus sign, point and 1100 decimals,
            // which fits well within 2000 bytes.
            std::vector<char> expected(2000);
            const int length = std::snprintf(expected.data(), expected.size(), "%.*f", decimals, v);
            ASSERT_GT(length, 0);
            EXPECT_EQ(format_fixed(v, decimals), std::string(expected.data(), length))
                << v << " with " << decimals << " decimals";
        }
    }
    // A negative decimal count is treated as zero.
    EXPECT_EQ(format_fixed(2.5, -1), "2");  // a negative count means none
}

}  // namespace
}  // namespace chirpex
