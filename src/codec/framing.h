// SPDX-License-Identifier: GPL-2.0-or-later
// Framing: end marker and filling zeros, chunks, payloads and the tone records of each frame.
#pragma once

#include <cstdint>
#include <vector>

#include "bits.h"
#include "lut.h"
#include "plan.h"

namespace chirpex {

// Each channel of a frame sends one tone in each of its ten slots; slot s holds the tone numbers
// s * A to s * A + A - 1, A the payload count, so the slots together span 0 to 10^D - 1.
inline constexpr std::uint32_t kSlotsPerChannel = 10;

// The chunks one frame carries, every channel counted.
std::uint64_t tones_per_frame(const FramePlan& plan);
// The chunks a message of `message_bits` bits becomes: its bits and the end marker, the last
// chunk filled with zeros.
std::uint64_t chunk_count(const FramePlan& plan, std::uint64_t message_bits);
// The frames those chunks fill, the last one possibly short: the number that frame_message
// makes, known without making them (a file's size is enough to tell that its message cannot be
// encoded).
std::uint64_t frame_count(const FramePlan& plan, std::uint64_t message_bits);
// The highest tone number, 10^D - 1, in the top slot.
std::uint32_t top_tone(const FramePlan& plan);

struct ToneRecord {
    std::uint64_t channel = 0;
    std::uint32_t slot = 0;
    std::uint32_t chunk = 0;
    std::uint32_t payload = 0;
    std::uint32_t tone = 0;

    bool operator==(const ToneRecord&) const = default;
};

using ToneFrame = std::vector<ToneRecord>;

struct FramedMessage {
    BitList framed_bits;
    std::vector<std::uint32_t> chunks;
    std::vector<ToneFrame> frames;
    std::uint64_t message_bits = 0;
};

FramedMessage frame_message(const FramePlan& plan, const BitList& bits);

BitList add_end_marker(const BitList& bits, std::uint32_t chunk_bits);
std::vector<std::uint32_t> bits_to_chunks(const BitList& bits, std::uint32_t chunk_bits);
std::vector<ToneFrame> tone_records_per_frame(const std::vector<std::uint32_t>& chunks,
                                              std::size_t group_size, const LookupTable& table);
ToneFrame frame_tone_records(std::span<const std::uint32_t> chunks, const LookupTable& table);

}  // namespace chirpex
