// SPDX-License-Identifier: GPL-2.0-or-later
#include "wav.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "fault.h"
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

// Clamped to [-1, 1], scaled by 32767 in single precision and rounded half away from zero; NaN
// gives 0. The product is a float on purpose: a double product differs wherever the float one
// lands exactly on a half (-0.75074005f gives -24599.5 as a float, hence -24600). Written
// without floating-point comparisons (the clamp works on the bits) so that the conversion loop
// runs on vectors; the float product plus or minus one half is exact in double, and truncation
// then rounds it.
std::int16_t to_pcm16(float x) {
    constexpr std::uint32_t kSignBit = 0x80000000u;
    constexpr std::uint32_t kInfinity = 0x7F800000u;
    constexpr std::uint32_t kOne = 0x3F800000u;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t magnitude = bits & ~kSignBit;
    const std::uint32_t clamped =
        magnitude > kInfinity ? 0u : (magnitude > kOne ? kOne : magnitude);
    const float scaled = std::bit_cast<float>((bits & kSignBit) | clamped) * 32767.0f;
    const double widened = scaled;
    return static_cast<std::int16_t>(
        static_cast<std::int32_t>(widened + std::copysign(0.5, widened)));
}

// The sample as the file's 16-bit little-endian value at `at`.
void put_pcm16(float x, std::uint8_t* at) {
    const auto v = static_cast<std::uint16_t>(to_pcm16(x));
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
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

// The sample formats' conversions, one place for both the whole-list converters and the
// frame-by-frame widening of a streamed decode, so that the two cannot differ.
struct Pcm8 {
    static constexpr std::size_t width = 1;
    static float value(const std::uint8_t* p) {
        return (static_cast<float>(p[0]) - 128.0f) * (1.0f / 128.0f);
    }
};
struct Pcm16 {
    static constexpr std::size_t width = 2;
    static float value(const std::uint8_t* p) {
        return static_cast<float>(static_cast<std::int16_t>(load_u16(p))) * (1.0f / 32768.0f);
    }
};
struct Pcm24 {
    static constexpr std::size_t width = 3;
    static float value(const std::uint8_t* p) {
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        if ((v & 0x800000) != 0) v -= 0x1000000;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
};
struct Pcm32 {
    static constexpr std::size_t width = 4;
    static float value(const std::uint8_t* p) {
        return static_cast<float>(static_cast<std::int32_t>(load_u32(p))) * (1.0f / 2147483648.0f);
    }
};
struct Float32 {
    static constexpr std::size_t width = 4;
    static float value(const std::uint8_t* p) { return std::bit_cast<float>(load_u32(p)); }
};
struct Float64 {
    static constexpr std::size_t width = 8;
    static float value(const std::uint8_t* p) {
        return static_cast<float>(std::bit_cast<double>(load_u64(p)));
    }
};

// Calls visit with the conversion of `format`, so that the per-sample loop is compiled for it.
template <class Visit>
decltype(auto) with_format(SampleFormat format, Visit&& visit) {
    switch (format) {
        case SampleFormat::Pcm8:
            return visit(Pcm8{});
        case SampleFormat::Pcm16:
            return visit(Pcm16{});
        case SampleFormat::Pcm24:
            return visit(Pcm24{});
        case SampleFormat::Pcm32:
            return visit(Pcm32{});
        case SampleFormat::Float32:
            return visit(Float32{});
        case SampleFormat::Float64:
            return visit(Float64{});
    }
    throw InternalFault("a sample format without a conversion");
}

// Samples converted by one worker at a time when a file is long enough to share the work out.
constexpr std::size_t kConvertBlockSamples = std::size_t{1} << 20;

// The list is sized without being written; a long one is filled block by block on worker
// threads, so that its fresh pages are faulted in parallel rather than one by one.
template <class Format>
SampleList convert_samples(std::span<const std::uint8_t> data) {
    constexpr std::size_t width = Format::width;
    SampleList out(data.size() / width);
    const auto convert_block = [&](std::size_t first, std::size_t count) {
        const std::uint8_t* p = data.data() + first * width;
        float* samples = out.data() + first;
        for (std::size_t i = 0; i < count; ++i) samples[i] = Format::value(p + i * width);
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

std::optional<SampleFormat> sample_format(std::uint16_t tag, std::uint16_t bits) {
    if (tag == kTagPcm && bits == 8) return SampleFormat::Pcm8;
    if (tag == kTagPcm && bits == 16) return SampleFormat::Pcm16;
    if (tag == kTagPcm && bits == 24) return SampleFormat::Pcm24;
    if (tag == kTagPcm && bits == 32) return SampleFormat::Pcm32;
    if (tag == kTagFloat && bits == 32) return SampleFormat::Float32;
    if (tag == kTagFloat && bits == 64) return SampleFormat::Float64;
    return std::nullopt;
}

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
    for (std::size_t i = 0; i < count; ++i) put_pcm16(in[i], out + 2 * i);
}

void pcm16_from_values(std::span<const double> values, std::size_t stride, std::uint8_t* out) {
    const double* in = values.data();
    const std::size_t count = values.size();
    // Apart, so that the mono loop runs on vectors.
    if (stride == 1) {
        for (std::size_t i = 0; i < count; ++i) put_pcm16(static_cast<float>(in[i]), out + 2 * i);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            put_pcm16(static_cast<float>(in[i]), out + 2 * i * stride);
        }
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

std::size_t sample_bytes(SampleFormat format) {
    return with_format(format, [](auto f) { return decltype(f)::width; });
}

Result<WavLayout> read_wav_layout(std::uint64_t total, const ByteRange& range) {
    if (total < 12) return Error{"not a WAV file"};
    {
        Result<std::span<const std::uint8_t>> start = range(0, 12);
        if (!start) return std::move(start).take_error();
        if (!has_id(start->data(), "RIFF") || !has_id(start->data() + 8, "WAVE")) {
            return Error{"not a WAV file"};
        }
    }

    std::optional<WavFormat> format;
    bool has_data = false;
    WavLayout layout;
    // 64-bit offsets: a chunk may claim up to 4 GiB past the end of a small input.
    std::uint64_t pos = 12;
    while (pos < total && total - pos >= 8) {
        Result<std::span<const std::uint8_t>> chunk_head = range(pos, 8);
        if (!chunk_head) return std::move(chunk_head).take_error();
        // Copied: the next range call may reuse the bytes.
        std::uint8_t id[4];
        std::memcpy(id, chunk_head->data(), 4);
        const std::uint32_t size = load_u32(chunk_head->data() + 4);
        const std::uint64_t body_begin = pos + 8;
        const std::uint64_t body_size = std::min(body_begin + size, total) - body_begin;

        if (has_id(id, "fmt ")) {
            if (body_size < 16) return Error{"the fmt chunk is too short"};
            // Only the first 26 bytes can matter: the extensible form's sub-format tag ends there.
            Result<std::span<const std::uint8_t>> body =
                range(body_begin, static_cast<std::size_t>(std::min<std::uint64_t>(body_size, 26)));
            if (!body) return std::move(body).take_error();
            const std::uint8_t* b = body->data();
            WavFormat f;
            f.tag = load_u16(b);
            if (f.tag == kTagExtensible && body->size() >= 26) f.tag = load_u16(b + 24);
            f.channels = load_u16(b + 2);
            f.sample_rate = load_u32(b + 4);
            f.bits = load_u16(b + 14);
            format = f;
        } else if (has_id(id, "CHRX")) {
            Result<std::span<const std::uint8_t>> body =
                range(body_begin, static_cast<std::size_t>(body_size));
            if (!body) return std::move(body).take_error();
            layout.header = utf8_lossy(*body);
        } else if (has_id(id, "data")) {
            has_data = true;
            layout.data_offset = body_begin;
            layout.data_bytes = body_size;
        }
        pos = body_begin + size + (size & 1u);
    }

    if (!format) return Error{"the file has no fmt chunk"};
    if (!has_data) return Error{"the file has no data chunk"};
    if (format->channels == 0) return Error{"the file reports zero channels"};
    const std::optional<SampleFormat> chosen = sample_format(format->tag, format->bits);
    if (!chosen) {
        return Error{"unsupported WAV format (tag " + std::to_string(format->tag) + ", " +
                     std::to_string(format->bits) + " bit)"};
    }
    layout.format = *chosen;
    layout.channels = format->channels;
    layout.sample_rate = format->sample_rate;
    return layout;
}

Result<WavAudio> read_wav(std::span<const std::uint8_t> bytes) {
    const ByteRange in_memory = [bytes](std::uint64_t offset, std::size_t length) {
        return Result<std::span<const std::uint8_t>>(
            bytes.subspan(static_cast<std::size_t>(offset), length));
    };
    Result<WavLayout> layout = read_wav_layout(bytes.size(), in_memory);
    if (!layout) return std::move(layout).take_error();
    const std::span<const std::uint8_t> data =
        bytes.subspan(static_cast<std::size_t>(layout->data_offset),
                      static_cast<std::size_t>(layout->data_bytes));

    WavAudio audio;
    audio.samples = samples_from(layout->format, data);
    audio.header = std::move(layout->header);
    audio.channels = layout->channels;
    audio.sample_rate = layout->sample_rate;
    return audio;
}

void widen_samples(SampleFormat format, std::span<const std::uint8_t> data, std::size_t first,
                   std::size_t stride, std::size_t count, double* out) {
    with_format(format, [&](auto f) {
        using Format = decltype(f);
        constexpr std::size_t width = Format::width;
        if (count != 0 && (first + (count - 1) * stride + 1) * width > data.size()) {
            throw InternalFault("samples widened from outside their bytes");
        }
        const std::uint8_t* p = data.data() + first * width;
        for (std::size_t k = 0; k < count; ++k) {
            out[k] = static_cast<double>(Format::value(p + k * stride * width));
        }
    });
}

SampleList samples_from(SampleFormat format, std::span<const std::uint8_t> data) {
    return with_format(format, [data](auto f) { return convert_samples<decltype(f)>(data); });
}

}  // namespace chirpex
