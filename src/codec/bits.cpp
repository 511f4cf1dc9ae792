// SPDX-License-Identifier: GPL-2.0-or-later
#include "bits.h"

#include "big_uint.h"
#include "text.h"

namespace chirpex {

// Each byte gives eight entries, most significant bit first: 0xA0 gives 1,0,1,0,0,0,0,0.
BitList bytes_to_bits(std::span<const std::uint8_t> bytes) {
    BitList bits;
    bits.reserve(bytes.size() * 8);
    for (const std::uint8_t byte : bytes) {
        for (int shift = 7; shift >= 0; --shift) bits.push_back((byte >> shift) & 1u);
    }
    return bits;
}

BitList bytes_to_bits(std::string_view bytes) {
    // The characters are read as unsigned bytes, so a char with its top bit set keeps all eight
    // bits.
    return bytes_to_bits(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Commas and white space anywhere are skipped, so '10, 1 1' gives 1,0,1,1; text with no digits
// gives an empty list, not an error.
Result<BitList> parse_bit_string(std::string_view text) {
    BitList bits;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = next_utf8(text, pos);
        // A lead byte of a multi-byte character is never '0', '1' or ',', so testing only the
        // first byte is enough for those three.
        const char c = text[pos];
        if (step.valid && (c == '0' || c == '1')) {
            bits.push_back(static_cast<std::uint8_t>(c - '0'));
        } else if (!(step.valid && (c == ',' || is_white_space(step.scalar)))) {
            // The offending character is named as typed (or as U+FFFD when it is not UTF-8).
            std::string shown;
            if (step.valid) {
                shown = text.substr(pos, step.length);
            } else {
                append_utf8(shown, 0xFFFD);
            }
            return Error{"'" + shown + "' is not a binary digit"};
        }
        pos += step.length;
    }
    return bits;
}

// Digits come without leading zeros, so zero gives the single bit 0 and leading zero bits do not
// survive a round trip: 0,0,1,1 comes back as 1,1.
BitList big_integer_to_bits(const BigUint& number) {
    BitList bits;
    const std::string digits = number.to_digits(2);
    bits.reserve(digits.size());
    for (const char c : digits) bits.push_back(static_cast<std::uint8_t>(c - '0'));
    return bits;
}

BigUint bits_to_big_integer(const BitList& bits) {
    if (bits.empty()) return BigUint();
    std::string digits(bits.size(), '0');
    // Any nonzero entry is taken as a 1.
    for (std::size_t i = 0; i < bits.size(); ++i) digits[i] = bits[i] ? '1' : '0';
    std::optional<BigUint> number = BigUint::from_digits(digits, 2);
    return number ? std::move(*number) : BigUint();
}

Result<BitList> integer_to_bits(std::string_view text) {
    // Surrounding white space is trimmed, but signs and inner spaces are refused: ' 42 ' gives
    // 1,0,1,0,1,0.
    const std::string_view digits = trim_white_space(text);
    if (digits.empty()) return Error{"an integer is digits 0-9 only"};
    for (const char c : digits) {
        if (c < '0' || c > '9') return Error{"an integer is digits 0-9 only"};
    }
    std::optional<BigUint> number = BigUint::from_digits(digits, 10);
    if (!number) return Error{"could not read the integer"};
    return big_integer_to_bits(*number);
}

// No bits give '0' and leading zero bits vanish: 0,0,1,0,1 gives '5'.
std::string bits_to_decimal(const BitList& bits) {
    return bits_to_big_integer(bits).to_digits(10);
}

ByteList bits_to_bytes(const BitList& bits) {
    ByteList bytes;
    bytes.reserve((bits.size() + 7) / 8);
    // A short last group is not padded on the right but kept as its low bits: 1,0,1 becomes 5, not
    // 0xA0.
    for (std::size_t start = 0; start < bits.size(); start += 8) {
        const std::size_t end = std::min(bits.size(), start + 8);
        std::uint8_t byte = 0;
        for (std::size_t i = start; i < end; ++i)
            byte = static_cast<std::uint8_t>((byte << 1) | bits[i]);
        bytes.push_back(byte);
    }
    return bytes;
}

std::vector<std::string> bytes_to_hex_strings(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::vector<std::string> out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) out.push_back({kDigits[byte >> 4], kDigits[byte & 15]});
    return out;
}

namespace {

std::string bit_characters(const BitList& bits) {
    std::string text(bits.size(), '0');
    for (std::size_t i = 0; i < bits.size(); ++i) text[i] = bits[i] ? '1' : '0';
    return text;
}

}  // namespace

std::string render_message(MessageKind kind, const BitList& bits) {
    switch (kind) {
        case MessageKind::Integer:
            return bits_to_decimal(bits);
        case MessageKind::Bits:
            return bit_characters(bits);
        case MessageKind::Text:
        case MessageKind::File:
            break;
    }
    // Text and File need whole bytes, since a short last byte would come out as its low bits;
    // otherwise the bit count and the raw bit digits are shown instead.
    if (bits.size() % 8 != 0) {
        std::string text = "(";
        text += std::to_string(bits.size());
        text += " bits is not a whole number of bytes)\n";
        text += bit_characters(bits);
        return text;
    }
    const ByteList bytes = bits_to_bytes(bits);
    // File bytes are shown as lowercase hex pairs split by single spaces: 0x48 0x69 gives '48 69'.
    if (kind == MessageKind::Text) return utf8_lossy(bytes);
    std::string joined;
    joined.reserve(bytes.size() * 3);
    for (const std::string& hex : bytes_to_hex_strings(bytes)) {
        if (!joined.empty()) joined += ' ';
        joined += hex;
    }
    return joined;
}

}  // namespace chirpex
