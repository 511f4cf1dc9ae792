// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sstream>

#include "cli_support.h"

namespace chirpex {
namespace {

// Splits on newlines. A final newline adds no empty last element, since getline stops at end of
// input.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A stray positional argument is accepted and ignored.
TEST(LutCommand, DefaultListing) {
    const testing::CliRun r = testing::run_cli({"lut", "ignored-positional"});
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<std::string> l = lines(r.out);
    // At the default settings: the title, 12 leading rows, "...", and the 3 last rows.
    ASSERT_EQ(l.size(), 17u);
    EXPECT_EQ(l[0], "sequential LUT: 13 bit chunks -> payloads 0..9999 (8192 entries)");
    EXPECT_EQ(l[1], "0000000000000 -> 0000");
    EXPECT_EQ(l[12], "0000000001011 -> 0011");
    EXPECT_EQ(l[13], "...");
    EXPECT_EQ(l[14], "1111111111101 -> 8189");
    EXPECT_EQ(l[16], "1111111111111 -> 8191");
    EXPECT_EQ(r.err, "");
}

// Cases with 8 entries (2 digits) show how --rows trims the listing. Four rows list every entry
// with no "...". Three or one row show that many from each end around "...". Zero rows leave only
// the title and "...".
TEST(LutCommand, RowCounts) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    } cases[] = {
        {{"--rows", "0"},
         {"sequential LUT: 13 bit chunks -> payloads 0..9999 (8192 entries)", "..."}},
        {{"--digits", "2", "--rows", "4"},
         {"sequential LUT: 3 bit chunks -> payloads 0..9 (8 entries)", "000 -> 0", "001 -> 1",
          "010 -> 2", "011 -> 3", "100 -> 4", "101 -> 5", "110 -> 6", "111 -> 7"}},
        {{"--digits", "2", "--rows", "3", "--lut", "spread"},
         {"spread LUT: 3 bit chunks -> payloads 0..9 (8 entries)", "000 -> 0", "001 -> 1",
          "010 -> 3", "...", "101 -> 6", "110 -> 8", "111 -> 9"}},
        {{"--digits", "2", "--rows", "1"},
         {"sequential LUT: 3 bit chunks -> payloads 0..9 (8 entries)", "000 -> 0", "...",
          "111 -> 7"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "lut");
        EXPECT_EQ(lines(testing::run_cli(args).out), c.expected) << c.args.back();
    }
    // The largest unsigned 64-bit value for --rows lists all 64 entries of the 3-digit table: the
    // title plus 64 rows.
    const std::vector<std::string> all =
        lines(testing::run_cli({"lut", "--digits", "3", "--rows", "18446744073709551615"}).out);
    ASSERT_EQ(all.size(), 65u);
    EXPECT_EQ(all[64], "111111 -> 63");
    const std::vector<std::string> six =
        lines(testing::run_cli({"lut", "--digits", "6", "--lut", "spread", "--rows", "2"}).out);
    // At 6 digits the spread table's last 16-bit chunk reaches the top payload, 99999.
    EXPECT_EQ(six[0], "spread LUT: 16 bit chunks -> payloads 0..99999 (65536 entries)");
    EXPECT_EQ(six.back(), "1111111111111111 -> 99999");
}

}  // namespace
}  // namespace chirpex
