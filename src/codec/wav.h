// The RIFF/WAVE container: 16-bit PCM out, with the settings text in a CHRX chunk; integer PCM
// or float in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bits.h"
#include "result.h"

namespace chirpex {

struct WavAudio {
    std::vector<float> samples;         // channels interleaved, in file order
    std::optional<std::string> header;  // the text of the last CHRX chunk
    std::uint64_t channels = 0;
    std::uint32_t sample_rate = 0;
};

// The length in bytes of the file write_wav makes for a header text of `header_bytes` bytes and
// `sample_count` samples, or nothing when its RIFF size would not fit in 32 bits.
std::optional<std::uint64_t> wav_file_size(std::uint64_t header_bytes, std::uint64_t sample_count);

Result<ByteList> write_wav(std::uint32_t sample_rate, std::uint16_t channels,
                           std::span<const float> samples, std::string_view header_text);

Result<WavAudio> read_wav(std::span<const std::uint8_t> bytes);

// Each takes the data chunk's bytes; a partial sample at the end is ignored.
std::vector<float> samples_from_pcm8(std::span<const std::uint8_t> data);
std::vector<float> samples_from_pcm16(std::span<const std::uint8_t> data);
std::vector<float> samples_from_pcm24(std::span<const std::uint8_t> data);
std::vector<float> samples_from_pcm32(std::span<const std::uint8_t> data);
std::vector<float> samples_from_float32(std::span<const std::uint8_t> data);
std::vector<float> samples_from_float64(std::span<const std::uint8_t> data);

}  // namespace chirpex
