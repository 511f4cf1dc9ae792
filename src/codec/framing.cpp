// SPDX-License-Identifier: GPL-2.0-or-later
#include "framing.h"

namespace chirpex {

// Ten slots in each channel, each slot carrying one chunk, so two channels give 20 chunks per
// frame.
std::uint64_t tones_per_frame(const FramePlan& plan) {
    return kSlotsPerChannel * plan.channels();
}

// With 3-bit chunks, 6 message bits give 6 / 3 + 1 = 3 chunks (7 marked bits, 2 filling zeros),
// and 5 bits give 2 chunks (6 marked bits, no filling).
std::uint64_t chunk_count(const FramePlan& plan, std::uint64_t message_bits) {
    // ceil((B + 1) / c) without the sum that could wrap.
    return message_bits / plan.table.chunk_bits + 1;
}

// With 3-bit chunks, 10 tones per frame and 60 message bits: 60 / 3 = 20, 20 / 10 = 2, plus 1
// gives 3 frames for the 21 chunks, the last holding one.
std::uint64_t frame_count(const FramePlan& plan, std::uint64_t message_bits) {
    // With q whole chunks of message bits, the end marker and its filling zeros make q + 1
    // chunks, and ceil((q + 1) / per_frame) frames is q / per_frame + 1: no sum that can wrap.
    return message_bits / plan.table.chunk_bits / tones_per_frame(plan) + 1;
}

// With 100 payloads, the top slot 9 ends at tone 9 * 100 + 99 = 999.
std::uint32_t top_tone(const FramePlan& plan) {
    return kSlotsPerChannel * plan.table.payload_count - 1;
}

// One 1 always follows the message bits, and only zeros come after it, so the last 1 in the result
// marks where the message ends. Six bits with 3-bit chunks become the bits, 1, 0, 0 (9 bits); five
// bits become the bits and 1, with no zeros; no bits become 1 and chunk_bits - 1 zeros.
BitList add_end_marker(const BitList& bits, std::uint32_t chunk_bits) {
    const std::size_t marked = bits.size() + 1;
    const std::size_t length = (marked + chunk_bits - 1) / chunk_bits * chunk_bits;
    BitList framed;
    framed.reserve(length);
    framed.insert(framed.end(), bits.begin(), bits.end());
    framed.push_back(1);
    framed.resize(length, 0);
    return framed;
}

// Bits are packed first bit highest: 1, 0, 1 gives 5. A short last group is packed without
// shifting up, but input from add_end_marker is always a whole number of chunks.
std::vector<std::uint32_t> bits_to_chunks(const BitList& bits, std::uint32_t chunk_bits) {
    std::vector<std::uint32_t> chunks;
    chunks.reserve((bits.size() + chunk_bits - 1) / chunk_bits);
    for (std::size_t start = 0; start < bits.size(); start += chunk_bits) {
        const std::size_t end = std::min(bits.size(), start + chunk_bits);
        std::uint32_t value = 0;
        for (std::size_t i = start; i < end; ++i) value = (value << 1) | bits[i];
        chunks.push_back(value);
    }
    return chunks;
}

// Chunk k goes to channel k / 10 and slot k % 10 of this frame, and its tone is its payload moved
// up by slot times the payload count: with 100 payloads, chunk 13 with payload 42 is channel 1,
// slot 3, tone 342.
ToneFrame frame_tone_records(std::span<const std::uint32_t> chunks, const LookupTable& table) {
    ToneFrame records;
    records.reserve(chunks.size());
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const auto slot = static_cast<std::uint32_t>(k % kSlotsPerChannel);
        const std::uint32_t payload = payload_for_chunk(table, chunks[k]);
        records.push_back(
            {k / kSlotsPerChannel, slot, chunks[k], payload, payload + slot * table.payload_count});
    }
    return records;
}

// Each frame gets its own span starting at index 0, so channel and slot numbers restart in every
// frame; only the last frame can be short.
std::vector<ToneFrame> tone_records_per_frame(const std::vector<std::uint32_t>& chunks,
                                              std::size_t group_size, const LookupTable& table) {
    std::vector<ToneFrame> frames;
    frames.reserve((chunks.size() + group_size - 1) / group_size);
    const std::span<const std::uint32_t> all(chunks);
    for (std::size_t start = 0; start < chunks.size(); start += group_size) {
        frames.push_back(frame_tone_records(
            all.subspan(start, std::min(group_size, chunks.size() - start)), table));
    }
    return frames;
}

// The marker goes on before chunking, so every chunk is full; message_bits keeps the length before
// the marker and filling were added.
FramedMessage frame_message(const FramePlan& plan, const BitList& bits) {
    const std::uint32_t c = plan.table.chunk_bits;
    FramedMessage framed;
    framed.framed_bits = add_end_marker(bits, c);
    framed.chunks = bits_to_chunks(framed.framed_bits, c);
    framed.frames = tone_records_per_frame(framed.chunks, tones_per_frame(plan), plan.table);
    framed.message_bits = bits.size();
    return framed;
}

}  // namespace chirpex
