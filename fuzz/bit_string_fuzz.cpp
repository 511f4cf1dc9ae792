// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary text into the bit-string reader, checked against a separate reading: digits 0 and
// 1, commas and the UTF-8 forms of the White_Space characters pass; the first other character
// is named in the failure, as typed, or as U+FFFD when it is not UTF-8.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "codec/bits.h"
#include "fuzz_check.h"

namespace {

constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// Length of the well-formed UTF-8 character at the start of `s`, 0 when there is none
// (the byte ranges of the Unicode Standard's table of well-formed sequences).
std::size_t utf8_length(std::string_view s) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned>(s[i]) & 0xFFu; };
    const auto in = [&](std::size_t i, unsigned lo, unsigned hi) {
        return i < s.size() && at(i) >= lo && at(i) <= hi;
    };
    if (s.empty()) return 0;
    const unsigned b = at(0);
    if (b <= 0x7F) return 1;
    if (b >= 0xC2 && b <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    const unsigned lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    if (b >= 0xE0 && b <= 0xEF) return in(1, lo, hi) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (b >= 0xF0 && b <= 0xF4)
        return in(1, lo, hi) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

struct Reading {
    std::string digits;                   // the 0 and 1 characters, in order
    std::optional<std::string> offender;  // the named character of a failure
};

Reading read_reference(std::string_view text) {
    Reading r;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::string_view rest = text.substr(pos);
        if (rest[0] == '0' || rest[0] == '1') {
            r.digits += rest[0];
            ++pos;
            continue;
        }
        if (rest[0] == ',') {
            ++pos;
            continue;
        }
        std::size_t skip = 0;
        for (const std::string_view space : kWhiteSpace) {
            if (rest.starts_with(space)) skip = space.size();
        }
        if (skip == 0) {
            const std::size_t length = utf8_length(rest);
            r.offender =
                length == 0 ? std::string("\xEF\xBF\xBD") : std::string(rest.substr(0, length));
            return r;
        }
        pos += skip;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chirpex;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<BitList> bits = parse_bit_string(text);
    const Reading expected = read_reference(text);
    check(bits.ok() == !expected.offender, "accepts exactly digits and separators");
    if (!bits) {
        check(bits.error() == "'" + *expected.offender + "' is not a binary digit",
              "names the first offending character");
        return 0;
    }
    for (const std::uint8_t bit : *bits) check(bit <= 1, "bits are 0 or 1");
    check(render_message(MessageKind::Bits, *bits) == expected.digits, "the digits in order");
    return 0;
}
