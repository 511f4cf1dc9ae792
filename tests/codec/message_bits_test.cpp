// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/message_bits.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/bits.h"

namespace chirpex {
namespace {

// Text sends each byte as 8 bits, high bit first ('A' is 0x41); Integer trims blanks and sends the
// value in binary without leading zeros; Bits reads 0 and 1 past commas and spaces; File sends the
// input's bytes, so "5" is 0x35.
TEST(MessageBits, EachKindReadsItsInputItsOwnWay) {
    struct Case {
        MessageKind kind;
        std::string input;
        BitList bits;
    };
    const Case cases[] = {
        {MessageKind::Text, "A", {0, 1, 0, 0, 0, 0, 0, 1}},
        {MessageKind::Text, "", {}},
        // Text is taken as bytes, so a byte that is no UTF-8 is still sent.
        {MessageKind::Text, "\xff", {1, 1, 1, 1, 1, 1, 1, 1}},
        {MessageKind::Integer, "5", {1, 0, 1}},
        {MessageKind::Integer, " 42 ", {1, 0, 1, 0, 1, 0}},
        {MessageKind::Bits, "1, 0 1", {1, 0, 1}},
        {MessageKind::File, "5", {0, 0, 1, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        // Each failure names its kind and input.
        SCOPED_TRACE(std::string(kind_name(c.kind)) + " '" + c.input + "'");
        Result<BitList> bits = message_bits(c.kind, c.input);
        ASSERT_TRUE(bits.ok()) << bits.error();
        EXPECT_EQ(*bits, c.bits);
    }
}

// Integer refusals pass through the text of integer_to_bits unchanged, and Bits names the
// offending character.
TEST(MessageBits, RefusalsAreTheReadersOwnTexts) {
    EXPECT_EQ(message_bits(MessageKind::Integer, "4x").error(), integer_to_bits("4x").error());
    EXPECT_EQ(message_bits(MessageKind::Integer, "").error(), integer_to_bits("").error());
    EXPECT_EQ(message_bits(MessageKind::Bits, "102").error(), "'2' is not a binary digit");
}

// The ByteList overload matches bytes_to_bits for File and reads the bytes as digit characters for
// Bits.
TEST(MessageBits, ByteInputGivesTheSameBitsAsText) {
    const ByteList bytes = {0x00, 0x80, 0xff};
    Result<BitList> from_bytes = message_bits(MessageKind::File, bytes);
    ASSERT_TRUE(from_bytes.ok());
    EXPECT_EQ(*from_bytes, bytes_to_bits(bytes));
    Result<BitList> digits = message_bits(MessageKind::Bits, ByteList{'1', '1'});
    ASSERT_TRUE(digits.ok());
    EXPECT_EQ(*digits, (BitList{1, 1}));
}

}  // namespace
}  // namespace chirpex
