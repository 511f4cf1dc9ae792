// SPDX-License-Identifier: GPL-2.0-or-later
// The lookup table between c-bit chunks and payloads of D - 1 decimal digits.
#pragma once

#include <cstdint>
#include <vector>

#include "settings.h"

namespace chirpex {

struct LookupTable {
    std::vector<std::uint32_t> entries;  // payload of each chunk value; 2^chunk_bits entries
    std::uint32_t chunk_bits = 0;
    std::uint32_t payload_count = 0;
    LutMode mode = LutMode::Sequential;

    bool operator==(const LookupTable&) const = default;
};

LookupTable build_lut(LutMode mode, std::uint32_t payload_count);

inline std::uint32_t payload_for_chunk(const LookupTable& table, std::uint32_t chunk) {
    return table.entries[chunk];
}

// Any payload maps to a chunk: the nearest one in a spread table, clamped in a sequential one.
std::uint32_t chunk_for_payload(const LookupTable& table, std::uint32_t payload);

// The largest payload the table produces.
inline std::uint32_t max_payload(const LookupTable& table) {
    return table.entries.back();
}

}  // namespace chirpex
