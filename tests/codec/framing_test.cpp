// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/framing.h"

#include <gtest/gtest.h>

namespace chirpex {
namespace {

// Builds a plan from the default settings with only the digit count, table mode and channel mode
// changed; the result is dereferenced unchecked, so callers pass only settings that plan.
FramePlan plan(std::uint32_t digits, LutMode mode = LutMode::Sequential, bool stereo = false) {
    Settings s;
    s.digits = digits;
    s.lut = mode;
    s.stereo = stereo;
    return *plan_for_settings(s);
}

// Keeps just the tone number of each record, in record order, so a whole frame can be compared as
// one vector.
std::vector<std::uint32_t> tones(const ToneFrame& frame) {
    std::vector<std::uint32_t> out;
    for (const ToneRecord& r : frame) out.push_back(r.tone);
    return out;
}

TEST(FrameMessage, EmptyMessageIsOneMarkerChunk) {
    const FramedMessage f = frame_message(plan(5), {});
    // With no message the marker alone fills one 13-bit chunk at five digits: a 1 then twelve 0s,
    // which reads as 2^12 = 4096.
    EXPECT_EQ(f.framed_bits.size(), 13u);
    EXPECT_EQ(f.framed_bits.front(), 1);
    EXPECT_EQ(f.chunks, (std::vector<std::uint32_t>{4096}));
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(f.frames[0], (ToneFrame{{0, 0, 4096, 4096, 4096}}));
    EXPECT_EQ(f.message_bits, 0u);
}

TEST(FrameMessage, HiAtTheDefaults) {
    const FramePlan p = plan(5);
    const FramedMessage f = frame_message(p, bytes_to_bits(std::string_view("Hi")));
    // 'H' is 01001000 and 'i' 01101001; with the marker 1 after them that is 17 bits, filled with
    // 0s to two 13-bit chunks: 0100100001101 = 2317 and 0011000000000 = 1536.
    EXPECT_EQ(f.framed_bits.size(), 26u);
    EXPECT_EQ(f.chunks, (std::vector<std::uint32_t>{2317, 1536}));
    ASSERT_EQ(f.frames.size(), 1u);
    // At five digits slot k adds k * 10000, so the second record's tone is 10000 + 1536.
    EXPECT_EQ(tones(f.frames[0]), (std::vector<std::uint32_t>{2317, 11536}));
    // Tone numbers are padded with leading zeros to the plan's digit count.
    EXPECT_EQ(format_tone_number(p, f.frames[0][0].tone), "02317");
    EXPECT_EQ(f.message_bits, 16u);
}

TEST(FrameMessage, TwoDigitSpreadNeedsNoFillingZeros) {
    const FramedMessage f =
        frame_message(plan(2, LutMode::Spread), bytes_to_bits(std::string_view("A")));
    // 'A' is 01000001; with the marker that is 9 bits, exactly three 3-bit chunks 010, 000 and
    // 011, so no filling 0s are added.
    EXPECT_EQ(f.framed_bits.size(), 9u);
    EXPECT_EQ(f.chunks, (std::vector<std::uint32_t>{2, 0, 3}));
    ASSERT_EQ(f.frames.size(), 1u);
    // Spread gives payloads that differ from the chunks here (2 gives 3, 3 gives 4); at two digits
    // each tone is slot * 10 + payload: 0 + 3, 10 + 0, 20 + 4.
    EXPECT_EQ(f.frames[0][0].payload, 3u);
    EXPECT_EQ(f.frames[0][2].payload, 4u);
    EXPECT_EQ(tones(f.frames[0]), (std::vector<std::uint32_t>{3, 10, 24}));
}

TEST(FrameMessage, FrameBoundaries) {
    const struct {
        bool stereo;
        std::size_t bits, chunks, frames, last_frame;
    } cases[] = {
        {false, 129, 10, 1, 10},
        {false, 130, 11, 2, 1},
        {true, 259, 20, 1, 20},
        {true, 260, 21, 2, 1},
    };
    // A mono frame holds 10 chunks of 13 bits, so 129 bits plus the marker fill it exactly and one
    // more bit spills a single chunk into a second frame; stereo doubles this to 20 chunks and 259
    // bits.
    for (const auto& c : cases) {
        const FramedMessage f =
            frame_message(plan(5, LutMode::Sequential, c.stereo), BitList(c.bits, 1));
        EXPECT_EQ(f.chunks.size(), c.chunks) << c.bits;
        ASSERT_EQ(f.frames.size(), c.frames) << c.bits;
        EXPECT_EQ(f.frames.back().size(), c.last_frame) << c.bits;
        // Slot numbers restart at 0 in each new frame.
        EXPECT_EQ(f.frames.back()[0].slot, 0u);
        EXPECT_EQ(f.message_bits, c.bits);
        EXPECT_EQ(f.framed_bits.size() % 13, 0u);
    }
}

// The count alone agrees with the frames that framing makes, at and around every boundary of a
// chunk and of a frame, for chunk sizes from 2 to 19 bits.
TEST(MessageFrameCount, AgreesWithFraming) {
    for (const std::uint32_t digits : {2u, 3u, 5u, 6u}) {
        for (const bool stereo : {false, true}) {
            const FramePlan p = plan(digits, LutMode::Sequential, stereo);
            const std::uint64_t frame_bits = std::uint64_t{p.table.chunk_bits} * (stereo ? 20 : 10);
            // Runs from 0 bits through three full frames and one bit more, so every chunk and
            // frame edge in that range is crossed.
            for (std::uint64_t bits = 0; bits <= 3 * frame_bits + 1; ++bits) {
                ASSERT_EQ(frame_count(p, bits), frame_message(p, BitList(bits, 0)).frames.size())
                    << digits << " digits, stereo " << stereo << ", " << bits << " bits";
            }
        }
    }
    // The largest count does not wrap: 130 message bits a frame at the defaults.
    EXPECT_GT(frame_count(plan(5), UINT64_MAX), UINT64_MAX / 130);
}

TEST(FrameMessage, StereoFillsLeftThenRight) {
    // 13 chunks of 13 bits: 168 message bits, the marker and 0s.
    const FramedMessage f = frame_message(plan(5, LutMode::Sequential, true), BitList(168, 0));
    ASSERT_EQ(f.frames.size(), 1u);
    const ToneFrame& frame = f.frames[0];
    // 168 bits plus the marker are 169 = 13 * 13, so there are 13 records: ten on channel 0 at
    // slots 0 to 9, then three on channel 1 at slots 0 to 2.
    ASSERT_EQ(frame.size(), 13u);
    std::vector<std::uint32_t> all;
    for (std::size_t k = 0; k < frame.size(); ++k) {
        EXPECT_EQ(frame[k].channel, k < 10 ? 0u : 1u);
        EXPECT_EQ(frame[k].slot, k % 10);
        EXPECT_EQ(frame[k].tone, frame[k].slot * 10000 + frame[k].payload);
        all.push_back(frame[k].chunk);
    }
    // The records carry the chunks in the same order as the message's chunk list.
    EXPECT_EQ(all, f.chunks);
}

TEST(FrameCount, CountsTheChunksAndFramesThatFramingMakes) {
    for (const std::uint32_t digits : {2u, 3u, 5u, 6u}) {
        for (const bool stereo : {false, true}) {
            const FramePlan p = plan(digits, LutMode::Sequential, stereo);
            // One tone per slot, ten slots per channel.
            EXPECT_EQ(tones_per_frame(p), stereo ? 20u : 10u);
            std::uint64_t top = 1;
            for (std::uint32_t i = 0; i < digits; ++i) top *= 10;
            // The highest tone is the largest number with that many digits, such as 99999 at five.
            EXPECT_EQ(top_tone(p), top - 1) << digits;
            // Steps of 7 bits land at many different offsets within chunks and frames.
            for (std::uint64_t bits = 0; bits <= 700; bits += 7) {
                SCOPED_TRACE(std::to_string(digits) + " digits, stereo " + std::to_string(stereo) +
                             ", " + std::to_string(bits) + " bits");
                const FramedMessage framed = frame_message(p, BitList(bits, 1));
                EXPECT_EQ(chunk_count(p, bits), framed.chunks.size());
                EXPECT_EQ(frame_count(p, bits), framed.frames.size());
            }
        }
    }
}

}  // namespace
}  // namespace chirpex
