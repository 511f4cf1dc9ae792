// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/lut.h"

#include <gtest/gtest.h>

namespace chirpex {
namespace {

// With a of 10 there are 8 entries, the largest power of two not above 10, hence 3 chunk bits;
// Spread reaches 9 by leaving out 2 and 7.
TEST(BuildLut, TwoDigitTables) {
    const LookupTable seq = build_lut(LutMode::Sequential, 10);
    EXPECT_EQ(seq.chunk_bits, 3u);
    EXPECT_EQ(seq.entries, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const LookupTable spread = build_lut(LutMode::Spread, 10);
    EXPECT_EQ(spread.entries, (std::vector<std::uint32_t>{0, 1, 3, 4, 5, 6, 8, 9}));
}

// For a from 10 to 100000, d must be the largest power of two not above a, entries must rise from
// 0, and each chunk must round-trip through its payload.
TEST(BuildLut, InvariantsAndRoundTripForEveryDigitCount) {
    std::uint32_t a = 10;
    for (std::uint32_t digits = 2; digits <= 6; ++digits, a *= 10) {
        for (const LutMode mode : {LutMode::Sequential, LutMode::Spread}) {
            const LookupTable t = build_lut(mode, a);
            const std::size_t d = t.entries.size();
            ASSERT_EQ(d, std::size_t{1} << t.chunk_bits);
            EXPECT_LE(d, a);
            EXPECT_LT(a, 2 * d);
            EXPECT_EQ(t.entries.front(), 0u);
            // For example, with a of 100 and d of 64, Spread tops out at 99 and Sequential at 63.
            EXPECT_EQ(max_payload(t), mode == LutMode::Spread ? a - 1 : d - 1);
            for (std::uint32_t k = 0; k < d; ++k) {
                if (k > 0) {
                    ASSERT_LT(t.entries[k - 1], t.entries[k]);
                }
                ASSERT_EQ(chunk_for_payload(t, payload_for_chunk(t, k)), k) << digits;
            }
        }
    }
}

// Payloads 2 and 7, which no entry holds, land on chunks 2 and 5; anything past the last entry
// clamps to chunk 7.
TEST(ChunkForPayload, OffTablePayloads) {
    const LookupTable spread = build_lut(LutMode::Spread, 10);
    std::vector<std::uint32_t> got;
    for (std::uint32_t v = 0; v < 10; ++v) got.push_back(chunk_for_payload(spread, v));
    EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 4, 5, 5, 6, 7}));
    EXPECT_EQ(chunk_for_payload(spread, 4294967295u), 7u);
    const LookupTable seq = build_lut(LutMode::Sequential, 10);
    EXPECT_EQ(chunk_for_payload(seq, 9), 7u);
    EXPECT_EQ(chunk_for_payload(seq, 4294967295u), 7u);
}

}  // namespace
}  // namespace chirpex
