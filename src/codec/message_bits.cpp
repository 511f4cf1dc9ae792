// SPDX-License-Identifier: GPL-2.0-or-later
#include "message_bits.h"

namespace chirpex {

// Integer and Bits input is parsed as text; Text and File leave the switch and share
// bytes_to_bits.
Result<BitList> message_bits(MessageKind kind, std::string_view input) {
    switch (kind) {
        case MessageKind::Integer:
            return integer_to_bits(input);
        case MessageKind::Bits:
            return parse_bit_string(input);
        case MessageKind::Text:
        case MessageKind::File:
            break;
    }
    return bytes_to_bits(input);
}

// Views the same bytes as characters without copying them, then takes the same path by kind.
Result<BitList> message_bits(MessageKind kind, std::span<const std::uint8_t> input) {
    return message_bits(
        kind, std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
}

}  // namespace chirpex
