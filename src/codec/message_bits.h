// SPDX-License-Identifier: GPL-2.0-or-later
// A message's bits from its kind and its input, the one step both front ends take before
// framing.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "bits.h"
#include "result.h"
#include "settings.h"

namespace chirpex {

// Text and File input are bytes taken as they are; Integer input is decimal digits, Bits input
// the digits 0 and 1 (with the separators parse_bit_string allows).
Result<BitList> message_bits(MessageKind kind, std::string_view input);
Result<BitList> message_bits(MessageKind kind, std::span<const std::uint8_t> input);

}  // namespace chirpex
