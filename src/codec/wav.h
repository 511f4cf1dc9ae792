// SPDX-License-Identifier: GPL-2.0-or-later
// The RIFF/WAVE container: 16-bit PCM out, with the settings text in a CHRX chunk; integer PCM
// or float in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bits.h"
#include "large_memory.h"
#include "result.h"

namespace chirpex {

// The longest WAV file: its RIFF size field, which counts all but the first 8 bytes, is 32-bit.
inline constexpr std::uint64_t kMaxWavFileBytes = (std::uint64_t{1} << 32) + 7;

struct WavAudio {
    SampleList samples;                 // channels interleaved, in file order
    std::optional<std::string> header;  // the text of the last CHRX chunk
    std::uint64_t channels = 0;
    std::uint32_t sample_rate = 0;
};

// The length in bytes of the file write_wav makes for a header text of `header_bytes` bytes and
// `sample_count` samples, or nothing when its RIFF size would not fit in 32 bits.
std::optional<std::uint64_t> wav_file_size(std::uint64_t header_bytes, std::uint64_t sample_count);

Result<ByteList> write_wav(std::uint32_t sample_rate, std::uint16_t channels,
                           std::span<const float> samples, std::string_view header_text);

// Takes a file's bytes in order, block by block; an error ends the writing.
using ByteSink = std::function<Status(std::span<const std::uint8_t>)>;

// The bytes of write_wav, handed to `sink` in blocks as they are made, so that a file can be
// written without holding all of it. Fails as write_wav does before `sink` sees anything, or
// with the sink's error. Gives the file's length.
Result<std::uint64_t> stream_wav(std::uint32_t sample_rate, std::uint16_t channels,
                                 std::span<const float> samples, std::string_view header_text,
                                 const ByteSink& sink);

// The bytes that stream_wav hands on before the samples of a file of `sample_count` samples:
// the whole file when there are none. Fails as stream_wav does. For a writer that makes the
// samples itself and hands them on after the head.
Result<ByteList> write_wav_head(std::uint32_t sample_rate, std::uint16_t channels,
                                std::uint64_t sample_count, std::string_view header_text);

// Each sample as the file's signed 16-bit little-endian value: 2 bytes a sample into `out`.
void pcm16_from_samples(std::span<const float> samples, std::uint8_t* out);
// The same for values rounded to 32-bit samples first, placed `stride` samples apart in `out`
// (a channel of interleaved audio).
void pcm16_from_values(std::span<const double> values, std::size_t stride, std::uint8_t* out);

Result<WavAudio> read_wav(std::span<const std::uint8_t> bytes);

// The sample formats read_wav accepts.
enum class SampleFormat { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64 };

std::size_t sample_bytes(SampleFormat format);

// What read_wav finds in a file without converting its samples: where they lie and how they
// are stored.
struct WavLayout {
    std::optional<std::string> header;  // the text of the last CHRX chunk
    std::uint64_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat format = SampleFormat::Pcm16;
    std::uint64_t data_offset = 0;  // of the last data chunk's body
    std::uint64_t data_bytes = 0;   // of that body as far as the file holds it

    // Whole samples only: a partial one at the end is ignored.
    std::uint64_t sample_count() const { return data_bytes / sample_bytes(format); }
};

// Gives `length` bytes of a file from `offset` on (the walk never asks past the file's end);
// the bytes stay valid until the next call.
using ByteRange =
    std::function<Result<std::span<const std::uint8_t>>(std::uint64_t offset, std::size_t length)>;

// The walk over the chunks of a file of `file_size` bytes that read_wav makes, with its checks
// and its error texts, reading only the chunk headers, the fmt bodies and the CHRX text.
// Its own errors are read_wav's; `range`'s pass through.
Result<WavLayout> read_wav_layout(std::uint64_t file_size, const ByteRange& range);

// out[k] = sample first + k x stride of `data` (the data chunk's bytes), converted as read_wav
// converts it and widened, for k below count.
void widen_samples(SampleFormat format, std::span<const std::uint8_t> data, std::size_t first,
                   std::size_t stride, std::size_t count, double* out);

// False once the first 12 bytes are there and are not "RIFF", a size and "WAVE": read_wav will
// refuse the input whatever follows.
bool may_be_wav(std::span<const std::uint8_t> start);

// The data chunk's bytes as samples of `format`; a partial sample at the end is ignored.
SampleList samples_from(SampleFormat format, std::span<const std::uint8_t> data);

}  // namespace chirpex
