// SPDX-License-Identifier: GPL-2.0-or-later
// Bit strings, the producers that turn message input into bits, and the forms decoded bits are
// shown in again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "big_uint.h"
#include "result.h"
#include "settings.h"

namespace chirpex {

// One byte per bit, each 0 or 1, first bit first; bytes and numbers most significant bit first.
using BitList = std::vector<std::uint8_t>;
using ByteList = std::vector<std::uint8_t>;

BitList bytes_to_bits(std::span<const std::uint8_t> bytes);
BitList bytes_to_bits(std::string_view bytes);
Result<BitList> parse_bit_string(std::string_view text);
Result<BitList> integer_to_bits(std::string_view text);

BitList big_integer_to_bits(const BigUint& number);
BigUint bits_to_big_integer(const BitList& bits);
std::string bits_to_decimal(const BitList& bits);
ByteList bits_to_bytes(const BitList& bits);
std::vector<std::string> bytes_to_hex_strings(std::span<const std::uint8_t> bytes);
std::string render_message(MessageKind kind, const BitList& bits);

}  // namespace chirpex
