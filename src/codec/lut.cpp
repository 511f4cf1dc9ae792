// SPDX-License-Identifier: GPL-2.0-or-later
#include "lut.h"

#include <algorithm>
#include <bit>

namespace chirpex {

// c is the floor of log2 of the payload count: 100 payloads give bit_width 7, so c = 6 and 64
// entries. Sequential mode maps chunk i to payload i (0 to 63); the spread mode rounds i * 99 /
// 63, so chunk 0 gets 0 and chunk 63 gets 99.
LookupTable build_lut(LutMode mode, std::uint32_t payload_count) {
    const std::uint32_t c = std::bit_width(std::max(payload_count, 1u)) - 1;
    const std::uint64_t d = std::uint64_t{1} << c;
    LookupTable table;
    table.entries.reserve(d);
    for (std::uint64_t i = 0; i < d; ++i) {
        if (mode == LutMode::Sequential) {
            table.entries.push_back(static_cast<std::uint32_t>(i));
        } else if (d == 1) {
            table.entries.push_back(0);
        } else {
            // d - 1 is odd, so the rounding of i (a - 1) / (d - 1) never meets a tie.
            const std::uint64_t a1 = payload_count - 1;
            table.entries.push_back(static_cast<std::uint32_t>((i * a1 + (d - 1) / 2) / (d - 1)));
        }
    }
    table.chunk_bits = c;
    table.payload_count = payload_count;
    table.mode = mode;
    return table;
}

// Inverse of the spread mapping by rounding: with 100 payloads, payload 50 gives (50 * 63 + 49) /
// 99 = 32, and entry 32 is 50 again.
std::uint32_t chunk_for_payload(const LookupTable& table, std::uint32_t payload) {
    const std::uint64_t h = table.entries.size() - 1;
    if (table.mode == LutMode::Sequential)
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(payload, h));
    const std::uint64_t a1 = table.payload_count - 1;
    // One payload leaves a single entry, and this early return avoids dividing by zero.
    if (a1 == 0) return 0;
    return static_cast<std::uint32_t>(std::min(h, (payload * h + a1 / 2) / a1));
}

}  // namespace chirpex
