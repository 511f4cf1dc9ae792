// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/bits.h"

#include <gtest/gtest.h>

namespace chirpex {
namespace {

// Turns a string of digit characters into bits, where '1' is true and every other character is
// false.
BitList bits_of(const std::string& digits) {
    BitList bits;
    for (const char c : digits) bits.push_back(c == '1');
    return bits;
}

// Each byte becomes eight bits with its highest bit first: 'A' is 0x41, so 01000001.
TEST(BytesToBits, MostSignificantBitFirst) {
    EXPECT_EQ(bytes_to_bits(std::string_view("A")), bits_of("01000001"));
    EXPECT_EQ(bytes_to_bits(std::string_view("\xff\x01", 2)), bits_of("1111111100000001"));
    EXPECT_TRUE(bytes_to_bits(std::string_view()).empty());
}

// Spaces, commas, newlines, the no-break space and the ideographic space all separate digits and
// are dropped, so input made only of separators, or empty input, gives no bits.
TEST(ParseBitString, DigitsAndSeparators) {
    EXPECT_EQ(*parse_bit_string("0101"), bits_of("0101"));
    EXPECT_EQ(*parse_bit_string("01 01,\n10"), bits_of("010110"));
    EXPECT_EQ(*parse_bit_string("1\u00a00\u30001"), bits_of("101"));
    EXPECT_TRUE(parse_bit_string(" , ")->empty());
    EXPECT_TRUE(parse_bit_string("")->empty());
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"012", "'2' is not a binary digit"},        {"0b101", "'b' is not a binary digit"},
        {"1;0", "';' is not a binary digit"},        {"\uff11", "'\uff11' is not a binary digit"},
        {"1\xff", "'\ufffd' is not a binary digit"},
    };
    // Each refusal names the first character that is not 0 or 1 as a whole character, so a
    // fullwidth one is shown as itself and an invalid UTF-8 byte is shown as U+FFFD.
    for (const auto& c : bad) EXPECT_EQ(parse_bit_string(c.text).error(), c.error) << c.text;
}

// Leading zeros go away but zero itself keeps one bit: "000" gives "0" and "000123" gives 123 in
// binary, 1111011; whitespace at either end, including U+3000, is trimmed.
TEST(IntegerToBits, DecimalDigitsOnly) {
    const struct {
        const char* text;
        const char* bits;
    } cases[] = {{"5", "101"},          {"0", "0"},           {"000", "0"},
                 {"000123", "1111011"}, {"256", "100000000"}, {" \t42\u3000", "101010"}};
    for (const auto& c : cases) EXPECT_EQ(*integer_to_bits(c.text), bits_of(c.bits)) << c.text;
    // Signs, inner spaces, underscores, empty or blank text and non-ASCII digits such as U+0661
    // are all refused with one message.
    for (const char* text : {"+5", "-5", "4 2", "1_000", "", "  ", "\u0661"}) {
        EXPECT_EQ(integer_to_bits(text).error(), "an integer is digits 0-9 only") << text;
    }
}

// A number of 5001 decimal digits that starts with 9, so its top bit is set and its size is above
// 16000 bits (about 3.32 bits per digit), must come back digit for digit through both
// bits_to_decimal and render_message.
TEST(IntegerToBits, ThousandsOfDigitsRoundTrip) {
    std::string digits = "9";
    for (int i = 0; i < 5000; ++i) digits += static_cast<char>('0' + (i * 7 + 3) % 10);
    const BitList bits = *integer_to_bits(digits);
    EXPECT_EQ(bits.front(), 1);
    EXPECT_GT(bits.size(), 16000u);
    EXPECT_EQ(bits_to_decimal(bits), digits);
    EXPECT_EQ(render_message(MessageKind::Integer, bits), digits);
}

// A tail shorter than eight bits becomes the low bits of one more byte: the extra "111" becomes
// 0x07, and "101" alone becomes 5.
TEST(BitsToBytes, GroupsOfEightAndAShortTail) {
    EXPECT_EQ(bits_to_bytes(bits_of("01000001")), (ByteList{0x41}));
    EXPECT_EQ(bits_to_bytes(bits_of("01000001111")), (ByteList{0x41, 0x07}));
    EXPECT_EQ(bits_to_bytes(bits_of("101")), (ByteList{5}));
    EXPECT_TRUE(bits_to_bytes({}).empty());
    // Hex strings are two lowercase digits per byte, with zero padding.
    EXPECT_EQ(bytes_to_hex_strings(ByteList{0x0a, 0xff, 0x00}),
              (std::vector<std::string>{"0a", "ff", "00"}));
}

// Integer shows no bits as "0" and drops leading zeros; Text replaces each bad UTF-8 sequence with
// U+FFFD, so a lead byte 0xC3 followed by '(' gives U+FFFD then '('; Text and File both turn any
// count that is not a multiple of eight into a notice plus the raw bits.
TEST(RenderMessage, EveryKind) {
    const struct {
        MessageKind kind;
        std::string bits;
        std::string shown;
    } cases[] = {
        {MessageKind::Integer, "", "0"},
        {MessageKind::Integer, "00101", "5"},
        {MessageKind::Bits, "", ""},
        {MessageKind::Bits, "0010", "0010"},
        {MessageKind::Text, "", ""},
        {MessageKind::File, "", ""},
        {MessageKind::Text,
         "01001000"
         "01101001",
         "Hi"},
        {MessageKind::Text,
         "11000011"
         "00101000",
         "\ufffd("},
        {MessageKind::Text, "11111111", "\ufffd"},
        {MessageKind::Text, "01000001110", "(11 bits is not a whole number of bytes)\n01000001110"},
        {MessageKind::File, "01000001110", "(11 bits is not a whole number of bytes)\n01000001110"},
        // One bit past whole bytes is not a byte more.
        {MessageKind::Text, "010000011", "(9 bits is not a whole number of bytes)\n010000011"},
        {MessageKind::File, "1", "(1 bits is not a whole number of bytes)\n1"},
        {MessageKind::File,
         "00000000"
         "10101011"
         "00010000",
         "00 ab 10"},
    };
    // File shows whole bytes as space-separated lowercase hex, such as "00 ab 10".
    for (const auto& c : cases) {
        EXPECT_EQ(render_message(c.kind, bits_of(c.bits)), c.shown) << c.bits;
    }
}

}  // namespace
}  // namespace chirpex
