// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary text into the integer reader. Accepted exactly when the trimmed text is ASCII
// digits; the bits then give back the digits without leading zeros, and agree with the
// machine's own binary form whenever the number fits in 64 bits.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "codec/bits.h"
#include "codec/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chirpex;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<BitList> bits = integer_to_bits(text);
    const std::string_view trimmed = trim_white_space(text);
    const bool digits_only =
        !trimmed.empty() && trimmed.find_first_not_of("0123456789") == std::string_view::npos;
    check(bits.ok() == digits_only, "accepts exactly ASCII digits");
    if (!bits) {
        check(bits.error() == "an integer is digits 0-9 only", "the failure message");
        return 0;
    }

    const std::size_t first = trimmed.find_first_not_of('0');
    const std::string_view number =
        first == std::string_view::npos ? std::string_view("0") : trimmed.substr(first);
    check(bits_to_decimal(*bits) == number, "the decimal text comes back without leading zeros");
    check(!bits->empty() && (bits->front() == 1 || *bits == BitList{0}), "no leading zero bits");
    for (const std::uint8_t bit : *bits) check(bit <= 1, "bits are 0 or 1");

    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc()) {
        check(end == number.data() + number.size(), "digits read whole");
        BitList machine;
        for (int i = std::max(static_cast<int>(std::bit_width(value)), 1) - 1; i >= 0; --i)
            machine.push_back(static_cast<std::uint8_t>((value >> i) & 1u));
        check(*bits == machine, "the binary form of a 64-bit number");
    }
    return 0;
}
