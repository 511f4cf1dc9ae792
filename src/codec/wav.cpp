#include "wav.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "text.h"
#include "workers.h"

namespace chirpex {

namespace {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "sample conversion relies on IEEE floats");

// The first RIFF size that does not fit its 32-bit field.
constexpr std::uint64_t kRiffSizeLimit = std::uint64_t{1} << 32;
// What the RIFF size counts besides the text and the samples: "WAVE", the whole fmt chunk and
// the CHRX and data chunk headers.
constexpr std::uint64_t kFixedRiffBytes = 4 + 24 + 8 + 8;

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

std::uint16_t load_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t load_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint64_t load_u64(const std::uint8_t* p) {
    return std::uint64_t{load_u32(p)} | (std::uint64_t{load_u32(p + 4)} << 32);
}

bool has_id(const std::uint8_t* p, const char (&id)[5]) {
    return std::memcmp(p, id, 4) == 0;
}

// Fills a byte list that already has its final length.
struct ByteWriter {
    std::uint8_t* p;

    void id(const char (&text)[5]) {
        std::memcpy(p, text, 4);
        p += 4;
    }
    void u16(std::uint16_t v) {
        *p++ = static_cast<std::uint8_t>(v);
        *p++ = static_cast<std::uint8_t>(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void text(std::string_view s) {
        if (!s.empty()) std::memcpy(p, s.data(), s.size());
        p += s.size();
    }
};

// Samples converted per block of a streamed file: 256 KiB of output, which stays in cache.
constexpr std::size_t kBlockSamples = 128 * 1024;

// Clamped to [-1, 1], scaled by 32767 and rounded half away from zero; NaN gives 0. Written
// without floating-point comparisons (the clamp works on the bits) so that the conversion loop
// runs on vectors; the scaled value plus or minus one half is exact in double, and truncation
// then rounds it.
std::int16_t to_pcm16(float x) {
    constexpr std::uint32_t kSignBit = 0x80000000u;
    constexpr std::uint32_t kInfinity = 0x7F800000u;
    constexpr std::uint32_t kOne = 0x3F800000u;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t magnitude = bits & ~kSignBit;
    const std::uint32_t clamped =
        magnitude > kInfinity ? 0u : (magnitude > kOne ? kOne : magnitude);
    const double scaled =
        static_cast<double>(std::bit_cast<float>((bits & kSignBit) | clamped)) * 32767.0;
    return static_cast<std::int16_t>(
        static_cast<std::int32_t>(scaled + std::copysign(0.5, scaled)));
}

std::vector<std::uint8_t> wav_head(std::uint32_t sample_rate, std::uint16_t channels,
                                   std::uint64_t file_size, std::uint64_t sample_count,
                                   std::string_view header_text) {
    std::vector<std::uint8_t> head(static_cast<std::size_t>(file_size - 2 * sample_count));
    ByteWriter w{head.data()};
    w.id("RIFF");
    w.u32(static_cast<std::uint32_t>(file_size - 8));
    w.id("WAVE");
    w.id("fmt ");
    w.u32(16);
    w.u16(kTagPcm);
    w.u16(channels);
    w.u32(sample_rate);
    // Wraps for the highest rates; readers take the rate from its own field.
    w.u32(sample_rate * std::uint32_t{channels} * 2u);
    w.u16(static_cast<std::uint16_t>(channels * 2u));
    w.u16(16);
    w.id("CHRX");
    w.u32(static_cast<std::uint32_t>(header_text.size()));
    w.text(header_text);
    if (header_text.size() % 2 != 0) *w.p++ = 0;
    w.id("data");
    w.u32(static_cast<std::uint32_t>(2 * sample_count));
    return head;
}

// Samples converted by one worker at a time when a file is long enough to share the work out.
constexpr std::size_t kConvertBlockSamples = std::size_t{1} << 20;

// The list is sized without being written; a long one is filled block by block on worker
// threads, so that its fresh pages are faulted in parallel rather than one by one.
template <std::size_t Width, class Convert>
SampleList convert_samples(std::span<const std::uint8_t> data, Convert convert) {
    SampleList out(data.size() / Width);
    const auto convert_block = [&](std::size_t first, std::size_t count) {
        const std::uint8_t* p = data.data() + first * Width;
        float* samples = out.data() + first;
        for (std::size_t i = 0; i < count; ++i) samples[i] = convert(p + i * Width);
    };
    const std::size_t blocks = (out.size() + kConvertBlockSamples - 1) / kConvertBlockSamples;
    if (blocks <= 1) {
        convert_block(0, out.size());
        return out;
    }
    ProgressCounter progress{0};
    const auto no_buffers = [] { return 0; };
    const auto block_worker = [&](int, std::size_t b) {
        const std::size_t first = b * kConvertBlockSamples;
        convert_block(first, std::min(kConvertBlockSamples, out.size() - first));
        return true;
    };
    parallel_frames(blocks, worker_count(blocks), no_buffers, block_worker, progress);
    return out;
}

struct WavFormat {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
};

}  // namespace

std::optional<std::uint64_t> wav_file_size(std::uint64_t header_bytes, std::uint64_t sample_count) {
    // Either count alone this large already fails; checking first keeps the sum from wrapping.
    if (header_bytes >= kRiffSizeLimit || sample_count >= kRiffSizeLimit) return std::nullopt;
    const std::uint64_t riff_size =
        kFixedRiffBytes + header_bytes + (header_bytes & 1u) + 2 * sample_count;
    if (riff_size >= kRiffSizeLimit) return std::nullopt;
    return riff_size + 8;
}

Result<ByteList> write_wav_head(std::uint32_t sample_rate, std::uint16_t channels,
                                std::uint64_t sample_count, std::string_view header_text) {
    const std::optional<std::uint64_t> file_size = wav_file_size(header_text.size(), sample_count);
    if (!file_size) return Error{"the audio is larger than a WAV file can hold (4 GiB)"};
    return wav_head(sample_rate, channels, *file_size, sample_count, header_text);
}

void pcm16_from_samples(std::span<const float> samples, std::uint8_t* out) {
    const float* in = samples.data();
    const std::size_t count = samples.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(to_pcm16(in[i]));
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

Result<std::uint64_t> stream_wav(std::uint32_t sample_rate, std::uint16_t channels,
                                 std::span<const float> samples, std::string_view header_text,
                                 const ByteSink& sink) {
    const std::optional<std::uint64_t> file_size =
        wav_file_size(header_text.size(), samples.size());
    if (!file_size) return Error{"the audio is larger than a WAV file can hold (4 GiB)"};

    const std::vector<std::uint8_t> head =
        wav_head(sample_rate, channels, *file_size, samples.size(), header_text);
    if (Status given = sink(head); !given) return std::move(given).take_error();
    std::vector<std::uint8_t> block(2 * std::min(kBlockSamples, samples.size()));
    for (std::size_t start = 0; start < samples.size(); start += kBlockSamples) {
        const std::span<const float> part =
            samples.subspan(start, std::min(kBlockSamples, samples.size() - start));
        pcm16_from_samples(part, block.data());
        if (Status given = sink(std::span(block.data(), 2 * part.size())); !given) {
            return std::move(given).take_error();
        }
    }
    return *file_size;
}

Result<ByteList> write_wav(std::uint32_t sample_rate, std::uint16_t channels,
                           std::span<const float> samples, std::string_view header_text) {
    ByteList out;
    const auto append = [&out](std::span<const std::uint8_t> bytes) -> Status {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return {};
    };
    if (const std::optional<std::uint64_t> size =
            wav_file_size(header_text.size(), samples.size())) {
        out.reserve(static_cast<std::size_t>(*size));
    }
    Result<std::uint64_t> written = stream_wav(sample_rate, channels, samples, header_text, append);
    if (!written) return std::move(written).take_error();
    return out;
}

bool may_be_wav(std::span<const std::uint8_t> start) {
    return start.size() < 12 || (has_id(start.data(), "RIFF") && has_id(start.data() + 8, "WAVE"));
}

Result<WavAudio> read_wav(std::span<const std::uint8_t> bytes) {
    const std::uint64_t total = bytes.size();
    if (total < 12 || !has_id(bytes.data(), "RIFF") || !has_id(bytes.data() + 8, "WAVE")) {
        return Error{"not a WAV file"};
    }

    std::optional<WavFormat> format;
    std::optional<std::span<const std::uint8_t>> data;
    std::optional<std::string> header;
    // 64-bit offsets: a chunk may claim up to 4 GiB past the end of a small input.
    std::uint64_t pos = 12;
    while (pos < total && total - pos >= 8) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::uint32_t size = load_u32(chunk + 4);
        const std::uint64_t body_begin = pos + 8;
        const std::uint64_t body_end = std::min(body_begin + size, total);
        const std::span<const std::uint8_t> body = bytes.subspan(body_begin, body_end - body_begin);

        if (has_id(chunk, "fmt ")) {
            if (body.size() < 16) return Error{"the fmt chunk is too short"};
            WavFormat f;
            f.tag = load_u16(body.data());
            if (f.tag == kTagExtensible && body.size() >= 26) f.tag = load_u16(body.data() + 24);
            f.channels = load_u16(body.data() + 2);
            f.sample_rate = load_u32(body.data() + 4);
            f.bits = load_u16(body.data() + 14);
            format = f;
        } else if (has_id(chunk, "CHRX")) {
            header = utf8_lossy(body);
        } else if (has_id(chunk, "data")) {
            data = body;
        }
        pos = body_begin + size + (size & 1u);
    }

    if (!format) return Error{"the file has no fmt chunk"};
    if (!data) return Error{"the file has no data chunk"};
    if (format->channels == 0) return Error{"the file reports zero channels"};

    WavAudio audio;
    const std::uint16_t tag = format->tag;
    const std::uint16_t bits = format->bits;
    if (tag == kTagPcm && bits == 8) {
        audio.samples = samples_from_pcm8(*data);
    } else if (tag == kTagPcm && bits == 16) {
        audio.samples = samples_from_pcm16(*data);
    } else if (tag == kTagPcm && bits == 24) {
        audio.samples = samples_from_pcm24(*data);
    } else if (tag == kTagPcm && bits == 32) {
        audio.samples = samples_from_pcm32(*data);
    } else if (tag == kTagFloat && bits == 32) {
        audio.samples = samples_from_float32(*data);
    } else if (tag == kTagFloat && bits == 64) {
        audio.samples = samples_from_float64(*data);
    } else {
        return Error{"unsupported WAV format (tag " + std::to_string(tag) + ", " +
                     std::to_string(bits) + " bit)"};
    }
    audio.header = std::move(header);
    audio.channels = format->channels;
    audio.sample_rate = format->sample_rate;
    return audio;
}

SampleList samples_from_pcm8(std::span<const std::uint8_t> data) {
    return convert_samples<1>(data, [](const std::uint8_t* p) {
        return (static_cast<float>(p[0]) - 128.0f) * (1.0f / 128.0f);
    });
}

SampleList samples_from_pcm16(std::span<const std::uint8_t> data) {
    return convert_samples<2>(data, [](const std::uint8_t* p) {
        return static_cast<float>(static_cast<std::int16_t>(load_u16(p))) * (1.0f / 32768.0f);
    });
}

SampleList samples_from_pcm24(std::span<const std::uint8_t> data) {
    return convert_samples<3>(data, [](const std::uint8_t* p) {
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        if ((v & 0x800000) != 0) v -= 0x1000000;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    });
}

SampleList samples_from_pcm32(std::span<const std::uint8_t> data) {
    return convert_samples<4>(data, [](const std::uint8_t* p) {
        return static_cast<float>(static_cast<std::int32_t>(load_u32(p))) * (1.0f / 2147483648.0f);
    });
}

SampleList samples_from_float32(std::span<const std::uint8_t> data) {
    return convert_samples<4>(
        data, [](const std::uint8_t* p) { return std::bit_cast<float>(load_u32(p)); });
}

SampleList samples_from_float64(std::span<const std::uint8_t> data) {
    return convert_samples<8>(data, [](const std::uint8_t* p) {
        return static_cast<float>(std::bit_cast<double>(load_u64(p)));
    });
}

}  // namespace chirpex
