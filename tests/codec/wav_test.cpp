// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/wav.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../test_support.h"
#include "codec/file_io_os.h"
#include "codec/wav_file.h"

namespace chirpex {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Little-endian, low byte first, as RIFF requires.
void put_u16(ByteList& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(ByteList& out, std::uint32_t v) {
    put_u16(out, static_cast<std::uint16_t>(v));
    put_u16(out, static_cast<std::uint16_t>(v >> 16));
}

void put_text(ByteList& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Does no bounds check, so the caller must make sure that `at + 1` lies inside `b`.
std::uint16_t get_u16(const ByteList& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t get_u32(const ByteList& b, std::size_t at) {
    return get_u16(b, at) | (std::uint32_t{get_u16(b, at + 2)} << 16);
}

ByteList bytes_of(std::string_view text) {
    return ByteList(text.begin(), text.end());
}

// One chunk: id, size field (the body's length unless given) and body, plus the pad byte after
// a body of odd length.
ByteList chunk(std::string_view id, const ByteList& body,
               std::optional<std::uint32_t> size_field = std::nullopt) {
    ByteList out;
    put_text(out, id);
    // A given `size_field` lets a test claim more bytes than the body holds, such as 0xFFFFFFFF,
    // to exercise cut-short and oversized chunks.
    put_u32(out, size_field.value_or(static_cast<std::uint32_t>(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    // The pad byte is never counted in the size field.
    if (body.size() % 2 != 0) out.push_back(0);
    return out;
}

// Builds the 16-byte PCM fmt body. The per-sample byte count is `bits / 8` with integer division,
// so 12 bits count as 1 byte and 4 bits as 0 in the byte rate and block size, while the bits field
// keeps the value as given.
ByteList fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                  std::uint16_t bits) {
    ByteList out;
    put_u16(out, tag);
    put_u16(out, channels);
    put_u32(out, rate);
    put_u32(out, rate * channels * (bits / 8u));
    put_u16(out, static_cast<std::uint16_t>(channels * (bits / 8u)));
    put_u16(out, bits);
    return out;
}

// The extensible form, 40 bytes, whose sub-format begins with `sub_tag`.
ByteList extensible_fmt_body(std::uint16_t sub_tag, std::uint16_t channels, std::uint32_t rate,
                             std::uint16_t bits) {
    ByteList out = fmt_body(0xFFFE, channels, rate, bits);
    // 22 extension bytes are 2 for valid bits, 4 for the channel mask and 16 for the sub-format,
    // bringing the body from 18 to 40 bytes.
    put_u16(out, 22);    // extension size
    put_u16(out, bits);  // valid bits
    put_u32(out, 0);     // channel mask
    // Only the first two bytes of the sub-format vary with `sub_tag`. The 14 bytes after them are
    // the same for every tag.
    put_u16(out, sub_tag);
    const std::uint8_t guid_rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    out.insert(out.end(), std::begin(guid_rest), std::end(guid_rest));
    return out;
}

// The RIFF size counts the 4-byte "WAVE" id plus all chunks, pads included, but not the first 8
// bytes of the file.
ByteList riff(std::initializer_list<ByteList> chunks) {
    ByteList body;
    for (const ByteList& c : chunks) body.insert(body.end(), c.begin(), c.end());
    ByteList out = bytes_of("RIFF");
    put_u32(out, static_cast<std::uint32_t>(body.size() + 4));
    put_text(out, "WAVE");
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

ByteList float_bytes(std::initializer_list<float> values) {
    ByteList out;
    // The float's bit pattern is stored unchanged, so NaN, infinities and -0.0 reach the reader
    // exactly as given.
    for (const float v : values) put_u32(out, std::bit_cast<std::uint32_t>(v));
    return out;
}

ByteList double_bytes(std::initializer_list<double> values) {
    ByteList out;
    for (const double v : values) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        put_u32(out, static_cast<std::uint32_t>(bits));
        // Low 32 bits first, so the 8 bytes are in little-endian order.
        put_u32(out, static_cast<std::uint32_t>(bits >> 32));
    }
    return out;
}

// Same value, sign of zero included; any NaN matches any NaN.
bool same_float(float a, float b) {
    // NaN never compares equal with `==`, so it is handled before the comparison. The sign check
    // tells -0.0 apart from 0.0, which `==` alone treats as equal.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

TEST(WriteWav, MatchesTheLayoutByteForByte) {
    const float samples[] = {0.5f, -1.0f, 0.0f};
    const Result<ByteList> wav = write_wav(250000, 1, samples, "hello");
    ASSERT_TRUE(wav.ok()) << wav.error();

    ByteList expected = bytes_of("RIFF");
    // 56 is the file's 64 bytes minus the first 8: "WAVE" 4, fmt 8+16, CHRX 8+5+1 and data 8+6.
    put_u32(expected, 56);
    put_text(expected, "WAVEfmt ");
    put_u32(expected, 16);
    put_u16(expected, 1);       // integer PCM
    put_u16(expected, 1);       // channels
    put_u32(expected, 250000);  // rate
    // 250000 frames per second × 1 channel × 2 bytes.
    put_u32(expected, 500000);  // byte rate
    put_u16(expected, 2);       // block size
    put_u16(expected, 16);      // bits
    put_text(expected, "CHRX");
    put_u32(expected, 5);
    put_text(expected, "hello");
    expected.push_back(0);  // pad
    put_text(expected, "data");
    put_u32(expected, 6);
    // 0.5 × 32767 = 16383.5, which rounds away from zero to 16384.
    put_u16(expected, 16384);
    // -1.0 becomes -32767, because the scale is 32767 on both sides.
    put_u16(expected, static_cast<std::uint16_t>(-32767));
    put_u16(expected, 0);

    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(*wav, expected);
}

TEST(WriteWav, PadsOnlyOddHeaderTexts) {
    struct Case {
        std::string text;
        std::uint16_t channels;
    };
    const Case cases[] = {{"", 1}, {"a", 1}, {"ab", 2}, {"abc", 2}, {std::string(99, 'x'), 1}};
    const float samples[] = {0.25f, -0.25f};
    for (const Case& c : cases) {
        SCOPED_TRACE("header length " + std::to_string(c.text.size()));
        const Result<ByteList> wav = write_wav(8000, c.channels, samples, c.text);
        ASSERT_TRUE(wav.ok());
        const std::size_t pad = c.text.size() % 2;
        // 44 is 12 bytes of RIFF header, 24 of fmt chunk and 8 of CHRX chunk header. For "abc" the
        // data chunk starts at 44 + 3 + 1 = 48. With an empty text the CHRX chunk is still
        // written, with size 0.
        const std::size_t data_at = 44 + c.text.size() + pad;
        // After the data chunk's 8-byte header come two 16-bit samples: one frame in stereo, two
        // in mono.
        ASSERT_EQ(wav->size(), data_at + 8 + 4);
        EXPECT_EQ(get_u32(*wav, 4), wav->size() - 8);
        // Offset 40 is the CHRX size field, the 4 bytes just before the text. It holds the text's
        // length without the pad.
        EXPECT_EQ(get_u32(*wav, 40), c.text.size());
        EXPECT_EQ(std::string(wav->begin() + 44, wav->begin() + 44 + c.text.size()), c.text);
        if (pad != 0) {
            EXPECT_EQ((*wav)[44 + c.text.size()], 0);
        }
        EXPECT_EQ(std::string(wav->begin() + data_at, wav->begin() + data_at + 4), "data");
        EXPECT_EQ(get_u32(*wav, data_at + 4), 4u);
        EXPECT_EQ(get_u16(*wav, 22), c.channels);
        // Offset 22 is the channel count and offset 32 the block size, 2 bytes per channel.
        EXPECT_EQ(get_u16(*wav, 32), c.channels * 2);
    }
}

TEST(WriteWav, ByteRateKeepsTheLow32BitsOfTheProduct) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint32_t byte_rate;
    };
    // The byte rate keeps only the low 32 bits of rate × channels × 2. For example 1073741824 × 2
    // × 2 = 2^32 leaves 0, while 2147483647 × 2 = 4294967294 still fits.
    const Case cases[] = {
        {44100, 2, 176400},
        {2147483647u, 1, 4294967294u},
        {2499998000u, 1, static_cast<std::uint32_t>(2499998000ull * 2 % 4294967296ull)},
        {1073741824u, 2, 0},
        {2499998000u, 2, static_cast<std::uint32_t>(2499998000ull * 4 % 4294967296ull)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // Writes no samples, so only the fmt fields are looked at.
        const Result<ByteList> wav = write_wav(c.rate, c.channels, {}, "");
        ASSERT_TRUE(wav.ok());
        EXPECT_EQ(get_u32(*wav, 24), c.rate);
        EXPECT_EQ(get_u32(*wav, 28), c.byte_rate);
    }
}

TEST(WriteWav, RoundsClampsAndZeroesNaN) {
    struct Case {
        float in;
        std::int16_t out;
    };
    // Worked values: 0.25 × 32767 = 8191.75 gives 8192, -0.75 gives -24575.25 and then -24575, and
    // 1/65536 gives 0.49998 and then 0. NaN of either sign becomes 0, and the infinities clamp to
    // ±32767.
    const Case cases[] = {
        {1.5f, 32767},   {1.0f, 32767},   {0.5f, 16384}, {0.0f, 0},        {-0.5f, -16384},
        {-1.0f, -32767}, {-7.0f, -32767}, {kNaN, 0},     {kInf, 32767},    {-kInf, -32767},
        {-kNaN, 0},      {-0.0f, 0},      {0.25f, 8192}, {-0.75f, -24575}, {1.0f / 65536.0f, 0},
    };
    std::vector<float> samples;
    for (const Case& c : cases) samples.push_back(c.in);
    const Result<ByteList> wav = write_wav(8000, 1, samples, "");
    ASSERT_TRUE(wav.ok());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples[i]);
        // With an empty text the samples start at 52: 44 bytes, then the empty CHRX chunk's 8.
        EXPECT_EQ(static_cast<std::int16_t>(get_u16(*wav, 52 + 2 * i)), cases[i].out);
    }
}

// The conversion as plainly stated: clamp, one single-precision product, round half away from
// zero.
std::int16_t plain_pcm16(float x) {
    if (std::isnan(x)) return 0;
    // The product is formed in float, not double, and this choice decides the cases in the test
    // below.
    const float product = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::clamp(std::round(product), -32768.0f, 32767.0f));
}

// Samples whose single-precision product lands exactly on a half while the exact product does
// not: a product formed in double rounds them the other way.
TEST(WriteWav, ScalesInSinglePrecision) {
    struct Case {
        float in;
        std::int16_t out;
    };
    const Case known[] = {
        {-0.75074005f, -24600},
        {-0.91679126f, -30041},
        {-0.007797479f, -256},
        {-0.0077669607f, -255},
    };
    std::vector<float> samples;
    for (const Case& c : known) samples.push_back(c.in);
    // Values near (k + 1/2) / 32767 put products near every half in a band around zero.
    for (int k = -300; k <= 300; ++k) samples.push_back(static_cast<float>((k + 0.5) / 32767));
    const Result<ByteList> wav = write_wav(8000, 1, samples, "");
    ASSERT_TRUE(wav.ok());
    // Samples start at byte 52 because the header text is empty.
    const auto written = [&](std::size_t i) {
        return static_cast<std::int16_t>(get_u16(*wav, 52 + 2 * i));
    };
    for (std::size_t i = 0; i < std::size(known); ++i) {
        SCOPED_TRACE(known[i].in);
        EXPECT_EQ(written(i), known[i].out);
    }
    // Every sample, the four known ones included, must match the plainly stated conversion.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << samples[i]);
        EXPECT_EQ(written(i), plain_pcm16(samples[i]));
    }
}

// The encoder's workers convert the transform's values without a list of 32-bit samples between:
// each value is rounded to single precision first, exactly as a sample list would hold it, and
// a channel's values land every `stride` samples without touching the other channel's.
TEST(Pcm16FromValues, RoundsToSamplesFirstAndKeepsToItsChannel) {
    // Edge values: 2.5 clamps, -1e300 becomes -infinity in float, 1e-320 becomes 0 in float, and
    // NaN and the infinities follow the sample rules.
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 2.5, -1e300, 1e-320, kNaN, kInf, -kInf};
    // Doubles near (k + 1/2) / 32767 whose single-precision rounding moves them across a half.
    for (int k = -200; k <= 200; ++k) {
        const double half = (k + 0.5) / 32767;
        // Three doubles around each half, 1e-12 apart, so that rounding to float pushes some of
        // them across the half.
        for (const double nudge : {-1e-12, 0.0, 1e-12}) values.push_back(half + nudge);
    }
    std::vector<float> samples;
    for (const double v : values) samples.push_back(static_cast<float>(v));
    ByteList expected(2 * samples.size());
    // The reference bytes come from the float copies through the sample-list conversion, so the
    // two paths must agree byte for byte.
    pcm16_from_samples(samples, expected.data());

    // The 0xAA fill shows any byte the conversion writes that it should not, or leaves unwritten.
    ByteList mono(2 * values.size(), 0xAA);
    pcm16_from_values(values, 1, mono.data());
    EXPECT_TRUE(mono == expected);

    ByteList stereo(4 * values.size(), 0xAA);
    // Stride 2 starting 2 bytes in writes the second channel's slot of each 4-byte frame. The
    // first two bytes of every frame must keep their 0xAA.
    pcm16_from_values(values, 2, stereo.data() + 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << values[i]);
        EXPECT_EQ(stereo[4 * i], 0xAA);
        EXPECT_EQ(stereo[4 * i + 1], 0xAA);
        EXPECT_EQ(stereo[4 * i + 2], expected[2 * i]);
        EXPECT_EQ(stereo[4 * i + 3], expected[2 * i + 1]);
    }
}

// The file size is 44 + text + pad + 2 × samples + 8, and a RIFF size (file size minus 8) above
// 4294967294 gives no size. For example 5 text bytes and 3 samples give 44 + 5 + 1 + 6 + 8 = 64.
TEST(WavFileSize, RefusesRiffSizesFromFourGibOn) {
    constexpr std::uint64_t kMaxRiff = 4294967294;
    struct Case {
        std::uint64_t header_bytes;
        std::uint64_t samples;
        std::optional<std::uint64_t> file_size;
    };
    // For text kMax - 44, which is even, the RIFF size is exactly kMax. For kMax - 43, which is
    // odd, the pad byte pushes it to kMax + 2, which is refused.
    const Case cases[] = {
        {5, 3, 64},
        {0, 0, 52},
        // The largest accepted: RIFF size exactly 4294967294, for even and odd texts.
        {0, (kMaxRiff - 44) / 2, kMaxRiff + 8},
        {1, (kMaxRiff - 46) / 2, kMaxRiff + 8},
        {100, (kMaxRiff - 144) / 2, kMaxRiff + 8},
        {0, (kMaxRiff - 44) / 2 + 1, std::nullopt},
        {1, (kMaxRiff - 46) / 2 + 1, std::nullopt},
        {kMaxRiff - 44, 0, kMaxRiff + 8},
        {kMaxRiff - 43, 0, std::nullopt},
        // Counts whose sum or double would wrap 64-bit arithmetic.
        {0, std::numeric_limits<std::uint64_t>::max() / 2 + 1, std::nullopt},
        {std::numeric_limits<std::uint64_t>::max(), 1, std::nullopt},
        {std::numeric_limits<std::uint64_t>::max() - 40, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.header_bytes) + " / " + std::to_string(c.samples));
        EXPECT_EQ(wav_file_size(c.header_bytes, c.samples), c.file_size);
    }
}

TEST(WavRoundTrip, GivesBackTheSixteenBitValues) {
    const std::vector<float> samples = {1.0f, -1.0f, 0.5f, -0.25f, 0.1f, 0.0f, 3.0f, kNaN};
    for (const std::uint16_t channels : {1, 2}) {
        // The texts cover empty, even, odd and non-ASCII bytes, each of which must come back
        // unchanged.
        for (const std::string header : {"", "k=v\n", "odd", "\xC3\xA9t\xC3\xA9"}) {
            SCOPED_TRACE(std::to_string(channels) + " '" + header + "'");
            const Result<ByteList> wav = write_wav(48000, channels, samples, header);
            ASSERT_TRUE(wav.ok());
            const Result<WavAudio> audio = read_wav(*wav);
            ASSERT_TRUE(audio.ok()) << audio.error();
            EXPECT_EQ(audio->channels, channels);
            EXPECT_EQ(audio->sample_rate, 48000u);
            EXPECT_EQ(audio->header, header);
            // Reading divides by 32768, so 1.0, written as 32767, comes back as 32767/32768. 0.1
            // gives 3276.7, stored as 3277. 3.0 clamps, and NaN comes back as 0.
            const SampleList expected = {32767 / 32768.0f, -32767 / 32768.0f,
                                         16384 / 32768.0f, -8192 / 32768.0f,
                                         3277 / 32768.0f,  0.0f,
                                         32767 / 32768.0f, 0.0f};
            EXPECT_EQ(audio->samples, expected);
        }
    }
    EXPECT_EQ(read_wav(*write_wav(8000, 1, std::vector<float>{1.0f}, ""))->samples[0],
              0.999969482421875f);
}

// What a successful read must give; `first` is the first sample, when there is one.
struct Expected {
    // The count of samples over all channels, not the count of frames.
    std::size_t samples;
    std::optional<std::string> header;
    std::uint64_t channels;
    std::uint32_t rate;
    std::optional<float> first;
};

struct ReadCase {
    const char* name;
    ByteList file;
    // When `expected` is set, `error` is left empty and not checked.
    std::optional<Expected> expected;  // absent: the read fails with `error`
    std::string error;
};

// A mono, 8000 Hz, 16-bit integer PCM fmt chunk.
ByteList pcm16_fmt() {
    return chunk("fmt ", fmt_body(1, 1, 8000, 16));
}
// Two 16-bit samples 0.5 and two -0.5: which data chunk was read shows in the first sample.
ByteList data_a() {
    // 0x4000 = 16384, which reads as 16384/32768 = 0.5.
    return chunk("data", {0x00, 0x40, 0x00, 0x40});
}
ByteList data_b() {
    // Three samples of 0xC000 = -16384, which read as -0.5. The different count also shows which
    // data chunk was taken.
    return chunk("data", {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0});
}

// `file` read through the path that leaves it on disk: the layout walk over the file, then its
// samples a frame at a time as a decoding worker reads them (here in frames of 3 samples, so
// that several loads and a short last one are made).
Result<WavAudio> read_wav_where_it_lies(const ByteList& file) {
    // `mkstemp` needs a writable template, so the name lives in an array that it fills in.
    char name[] = "/tmp/chirpex-wav-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return Error{"no temporary file"};
    ::close(fd);
    testing::spit(name, std::string(file.begin(), file.end()));
    Result<InputFile> opened = InputFile::open(name);
    ::unlink(name);
    if (!opened) return std::move(opened).take_error();
    Result<WavFileSource> source = open_wav_file(std::move(*opened));
    if (!source) return std::move(source).take_error();

    WavAudio audio;
    audio.header = source->layout.header;
    audio.channels = source->layout.channels;
    audio.sample_rate = source->layout.sample_rate;
    const std::uint64_t count = source->layout.sample_count();
    const std::unique_ptr<FrameSamples> frames = source->frames();
    // Steps of 3 samples, with the last part shorter. For example a count of 7 loads 3, 3, then 1.
    for (std::uint64_t first = 0; first < count; first += 3) {
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(3, count - first));
        if (Status loaded = frames->load(first, part); !loaded)
            return std::move(loaded).take_error();
        double widened[3];
        // The widened values are turned into float below, so that they compare with `read_wav`'s
        // float samples.
        frames->widen(0, 1, part, widened);
        for (std::size_t k = 0; k < part; ++k)
            audio.samples.push_back(static_cast<float>(widened[k]));
    }
    return audio;
}

// Both ways of reading give the same result, sample for sample or text for text.
void expect_same_read(const Result<WavAudio>& whole, const Result<WavAudio>& where_it_lies) {
    // Shows the error from whichever read failed when only one of them fails.
    ASSERT_EQ(whole.ok(), where_it_lies.ok()) << (whole.ok() ? where_it_lies : whole).error();
    if (!whole.ok()) {
        // Both paths must fail with the same message.
        EXPECT_EQ(where_it_lies.error(), whole.error());
        return;
    }
    EXPECT_EQ(where_it_lies->header, whole->header);
    EXPECT_EQ(where_it_lies->channels, whole->channels);
    EXPECT_EQ(where_it_lies->sample_rate, whole->sample_rate);
    ASSERT_EQ(where_it_lies->samples.size(), whole->samples.size());
    for (std::size_t i = 0; i < whole->samples.size(); ++i) {
        EXPECT_TRUE(same_float(where_it_lies->samples[i], whole->samples[i])) << "sample " << i;
    }
}

TEST(ReadWav, WalksChunksAsTheyCome) {
    ByteList good = riff({pcm16_fmt(), data_a()});
    // One byte short of the 12-byte RIFF/WAVE header.
    ByteList eleven(good.begin(), good.begin() + 11);
    // A whole header, claiming 0xFFFFFFFF bytes, with nothing after it.
    ByteList twelve = bytes_of("RIFF\xFF\xFF\xFF\xFFWAVE");
    ByteList trailing = good;
    // Seven stray bytes are too few for an 8-byte chunk header, so they are ignored.
    for (int i = 0; i < 7; ++i) trailing.push_back(0xEE);
    ByteList bad_riff = good;
    bad_riff[3] = 'X';
    ByteList bad_wave = good;
    // Ids are compared case-sensitively, so "WAVe" is not accepted.
    bad_wave[11] = 'e';

    // Worked traces: when a later fmt says stereo 8-bit, data_a's 4 bytes become 4 unsigned
    // samples and 0x00 reads as -1.0. A data size of 100 with 4 bytes present reads those 4. An
    // empty last data chunk wins and gives 0 samples. The error order shows too: a missing data
    // chunk is reported before zero channels, and zero channels before an unsupported format.
    const ReadCase cases[] = {
        {"plain", good, Expected{2, std::nullopt, 1, 8000, 0.5f}, ""},
        {"other chunk between", riff({pcm16_fmt(), chunk("LIST", bytes_of("INFOx")), data_a()}),
         Expected{2, std::nullopt, 1, 8000, 0.5f}, ""},
        {"odd CHRX and its pad", riff({pcm16_fmt(), chunk("CHRX", bytes_of("abc")), data_a()}),
         Expected{2, "abc", 1, 8000, 0.5f}, ""},
        {"empty CHRX", riff({pcm16_fmt(), chunk("CHRX", {}), data_a()}),
         Expected{2, "", 1, 8000, 0.5f}, ""},
        {"invalid UTF-8 in CHRX", riff({pcm16_fmt(), chunk("CHRX", {'a', 0xFF, 'b'}), data_a()}),
         Expected{2, "a\xEF\xBF\xBD" "b", 1, 8000, 0.5f}, ""},
        {"data before fmt", riff({data_a(), chunk("CHRX", bytes_of("h")), pcm16_fmt()}),
         Expected{2, "h", 1, 8000, 0.5f}, ""},
        {"second CHRX wins",
         riff({chunk("CHRX", bytes_of("first")), pcm16_fmt(), chunk("CHRX", bytes_of("2nd")),
               data_a()}),
         Expected{2, "2nd", 1, 8000, 0.5f}, ""},
        {"second data wins", riff({pcm16_fmt(), data_a(), data_b()}),
         Expected{3, std::nullopt, 1, 8000, -0.5f}, ""},
        {"second fmt wins",
         riff({pcm16_fmt(), chunk("fmt ", fmt_body(1, 2, 44100, 8)), data_a()}),
         Expected{4, std::nullopt, 2, 44100, -1.0f}, ""},
        {"ids are case-sensitive", riff({pcm16_fmt(), chunk("DATA", {1, 2}), data_a()}),
         Expected{2, std::nullopt, 1, 8000, 0.5f}, ""},
        {"data cut short", riff({pcm16_fmt(), chunk("data", {0x00, 0x40, 0x00, 0x40}, 100)}),
         Expected{2, std::nullopt, 1, 8000, 0.5f}, ""},
        {"data of size 0", riff({pcm16_fmt(), chunk("data", {})}),
         Expected{0, std::nullopt, 1, 8000, std::nullopt}, ""},
        {"last chunk header only", riff({pcm16_fmt(), data_a(), chunk("data", {}, 100)}),
         Expected{0, std::nullopt, 1, 8000, std::nullopt}, ""},
        {"trailing bytes", trailing, Expected{2, std::nullopt, 1, 8000, 0.5f}, ""},
        {"last data claims 4 GiB",
         riff({pcm16_fmt(), chunk("data", {0x00, 0x40, 0x00, 0x40}, 0xFFFFFFFF)}),
         Expected{2, std::nullopt, 1, 8000, 0.5f}, ""},
        // The oversized data chunk swallows the CHRX chunk after it: 4 + 8 + 2 bytes, 7 samples.
        {"inner data claims 4 GiB",
         riff({pcm16_fmt(), chunk("data", {0x00, 0x40, 0x00, 0x40}, 0xFFFFFFFF),
               chunk("CHRX", bytes_of("hi"))}),
         Expected{7, std::nullopt, 1, 8000, 0.5f}, ""},
        {"last fmt claims 4 GiB - 2", riff({data_a(), chunk("fmt ", fmt_body(1, 1, 8000, 16), 0xFFFFFFFE)}),
         Expected{2, std::nullopt, 1, 8000, 0.5f}, ""},
        {"extensible float",
         riff({chunk("fmt ", extensible_fmt_body(3, 1, 8000, 32)), chunk("data", float_bytes({0.25f}))}),
         Expected{1, std::nullopt, 1, 8000, 0.25f}, ""},
        {"extensible 24-bit PCM",
         riff({chunk("fmt ", extensible_fmt_body(1, 2, 96000, 24)), chunk("data", {0, 0, 0xC0})}),
         Expected{1, std::nullopt, 2, 96000, -0.5f}, ""},

        {"11 bytes", eleven, std::nullopt, "not a WAV file"},
        {"empty", {}, std::nullopt, "not a WAV file"},
        {"not RIFF", bad_riff, std::nullopt, "not a WAV file"},
        {"not WAVE", bad_wave, std::nullopt, "not a WAV file"},
        {"12 bytes", twelve, std::nullopt, "the file has no fmt chunk"},
        {"7 bytes after the header", [&] {
             // Seven bytes cannot hold a chunk header, so the fmt id is never seen.
             ByteList b = twelve;
             b.insert(b.end(), {'f', 'm', 't', ' ', 0x10, 0, 0});
             return b;
         }(), std::nullopt, "the file has no fmt chunk"},
        {"neither fmt nor data", riff({chunk("LIST", {1, 2})}), std::nullopt,
         "the file has no fmt chunk"},
        {"data only", riff({data_a()}), std::nullopt, "the file has no fmt chunk"},
        {"fmt only", riff({pcm16_fmt()}), std::nullopt, "the file has no data chunk"},
        {"no data and zero channels", riff({chunk("fmt ", fmt_body(1, 0, 8000, 16))}),
         std::nullopt, "the file has no data chunk"},
        {"zero channels before bad format", riff({chunk("fmt ", fmt_body(7, 0, 8000, 12)), data_a()}),
         std::nullopt, "the file reports zero channels"},
        {"short fmt after a good one",
         riff({pcm16_fmt(), chunk("fmt ", ByteList(14, 0)), data_a()}), std::nullopt,
         "the fmt chunk is too short"},
        {"short fmt before a good one",
         riff({chunk("fmt ", ByteList(14, 0)), pcm16_fmt(), data_a()}), std::nullopt,
         "the fmt chunk is too short"},
        {"last fmt claims 4 GiB, 10 bytes there",
         riff({data_a(), chunk("fmt ", ByteList(10, 1), 0xFFFFFFFF)}), std::nullopt,
         "the fmt chunk is too short"},
        {"inner chunk claims 4 GiB", riff({pcm16_fmt(), chunk("junk", {1, 2, 3, 4}, 0xFFFFFFFF), data_a()}),
         std::nullopt, "the file has no data chunk"},
        {"extensible cut to 18 bytes", [] {
             // Cut to 18 bytes, the body keeps the outer tag 0xFFFE (65534) but loses the
             // sub-format, so the error names the outer tag.
             ByteList body = extensible_fmt_body(3, 1, 8000, 32);
             body.resize(18);
             return riff({chunk("fmt ", body), data_a()});
         }(), std::nullopt, "unsupported WAV format (tag 65534, 32 bit)"},
        {"12-bit PCM", riff({chunk("fmt ", fmt_body(1, 1, 8000, 12)), data_a()}), std::nullopt,
         "unsupported WAV format (tag 1, 12 bit)"},
        {"16-bit float", riff({chunk("fmt ", fmt_body(3, 1, 8000, 16)), data_a()}), std::nullopt,
         "unsupported WAV format (tag 3, 16 bit)"},
        {"ADPCM", riff({chunk("fmt ", fmt_body(2, 1, 8000, 4)), data_a()}), std::nullopt,
         "unsupported WAV format (tag 2, 4 bit)"},
        {"extensible ADPCM",
         riff({chunk("fmt ", extensible_fmt_body(2, 1, 8000, 16)), data_a()}), std::nullopt,
         "unsupported WAV format (tag 2, 16 bit)"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<WavAudio> audio = read_wav(c.file);
        // Every case also goes through the on-disk path, which must agree exactly.
        expect_same_read(audio, read_wav_where_it_lies(c.file));
        if (!c.expected) {
            ASSERT_FALSE(audio.ok());
            EXPECT_EQ(audio.error(), c.error);
            continue;
        }
        ASSERT_TRUE(audio.ok()) << audio.error();
        const Expected& e = *c.expected;
        EXPECT_EQ(audio->samples.size(), e.samples);
        EXPECT_EQ(audio->header, e.header);
        EXPECT_EQ(audio->channels, e.channels);
        EXPECT_EQ(audio->sample_rate, e.rate);
        // The first sample is compared only when one is expected and the read gave any.
        if (e.first && !audio->samples.empty()) {
            EXPECT_EQ(audio->samples[0], *e.first);
        }
    }
}

// Every cut of a file, down to nothing, reads without running past the input.
TEST(ReadWav, EveryPrefixOfAFileIsHandled) {
    const ByteList file = riff(
        {pcm16_fmt(), chunk("CHRX", bytes_of("abc")), chunk("LIST", ByteList(9, 7)), data_b()});
    for (std::size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE(length);
        // A copy of exactly this length, so that a sanitizer sees any read beyond it.
        const ByteList prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        const Result<WavAudio> audio = read_wav(prefix);
        expect_same_read(audio, read_wav_where_it_lies(prefix));
        // Below 12 bytes there is no RIFF/WAVE header.
        if (length < 12) {
            EXPECT_EQ(audio.error(), "not a WAV file");
        } else if (length < 12 + 8 + 16) {
            // The first chunk needs 12 + 8 + 16 = 36 bytes before the fmt body is whole, so any
            // shorter cut fails.
            EXPECT_FALSE(audio.ok());
        } else if (audio.ok()) {
            // data_b holds three samples, so a cut-short data chunk can only give fewer.
            EXPECT_LE(audio->samples.size(), 3u);
        } else {
            // A failure past a whole fmt chunk means the cut came before the data chunk's header.
            EXPECT_EQ(audio.error(), "the file has no data chunk");
        }
    }
}

struct ConvertCase {
    const char* name;
    SampleFormat format;
    ByteList data;
    std::vector<float> expected;
};

TEST(SampleConverters, ScaleEachFormat) {
    const float f24 = 1.0f / 8388608.0f;
    // pcm8 is unsigned with 128 as zero, divided by 128: 0xFF gives 127/128 and 0xC0 gives 64/128.
    // pcm16, pcm24 and pcm32 divide by 2^15, 2^23 and 2^31. In the "partial" cases, trailing bytes
    // too few for a whole sample are dropped. float64 -1e-300 gives -0.0 and 1e300 gives infinity.
    const ConvertCase cases[] = {
        {"pcm8",
         SampleFormat::Pcm8,
         {0x00, 0x80, 0xFF, 0x01, 0xC0},
         {-1.0f, 0.0f, 0.9921875f, -0.9921875f, 0.5f}},
        {"pcm16",
         SampleFormat::Pcm16,
         {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF},
         {-1.0f, 0.999969482421875f, 1.0f / 32768, -1.0f / 32768}},
        {"pcm16 partial", SampleFormat::Pcm16, {0x00, 0x40, 0x00, 0xC0, 0x7F}, {0.5f, -0.5f}},
        {"pcm24",
         SampleFormat::Pcm24,
         {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF},
         {-1.0f, 8388607 * f24, 0x123456 * f24, -f24}},
        {"pcm24 partial", SampleFormat::Pcm24, {0, 0, 0x40, 0, 0, 0xC0, 0x12}, {0.5f, -0.5f}},
        // 2^31 - 1 and 2^24 + 1 have no float of their own and round first.
        {"pcm32",
         SampleFormat::Pcm32,
         {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0xC0},
         {-1.0f, 1.0f, 1.0f / 2147483648.0f, 0.0078125f, -0.5f}},
        {"float32",
         SampleFormat::Float32,
         float_bytes({0.25f, -0.0f, 2.5f, kInf, -kInf, kNaN}),
         {0.25f, -0.0f, 2.5f, kInf, -kInf, kNaN}},
        {"float32 partial", SampleFormat::Float32, {0, 0, 0x80, 0x3F, 0, 0, 0x80}, {1.0f}},
        {"float64",
         SampleFormat::Float64,
         double_bytes({0.1, 1.0, -1e-300, 1e300, -1e300, std::nan("")}),
         {0.1f, 1.0f, -0.0f, kInf, -kInf, kNaN}},
        {"float64 partial", SampleFormat::Float64, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 2, 3}, {1.0f}},
        {"empty", SampleFormat::Pcm24, {}, {}},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty input gives an empty list for any format.
        const SampleList got = samples_from(c.format, c.data);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(same_float(got[i], c.expected[i]))
                << "sample " << i << ": " << got[i] << " vs " << c.expected[i];
        }
    }
}

}  // namespace
}  // namespace chirpex

namespace chirpex {
namespace {

// Enough samples for several blocks of the streamed writer and of the parallel reader.
std::vector<float> long_signal(std::size_t count) {
    // A fixed seed keeps the signal the same on every run.
    std::mt19937 random(7);
    // Values beyond ±1 exercise clamping. The NaN placed below exercises the NaN rule.
    std::uniform_real_distribution<float> value(-1.2f, 1.2f);
    std::vector<float> samples(count);
    for (float& s : samples) s = value(random);
    samples[5] = std::numeric_limits<float>::quiet_NaN();
    return samples;
}

TEST(StreamWav, GivesTheBytesOfWriteWavInBlocks) {
    const std::vector<float> samples = long_signal(300001);
    const ByteList whole = write_wav(250000, 1, samples, "odd").value();
    ByteList streamed;
    std::size_t blocks = 0;
    const Result<std::uint64_t> size =
        stream_wav(250000, 1, samples, "odd", [&](std::span<const std::uint8_t> bytes) -> Status {
            ++blocks;
            streamed.insert(streamed.end(), bytes.begin(), bytes.end());
            return {};
        });
    ASSERT_TRUE(size.ok());
    // The returned size is the total count of bytes handed to the sink.
    EXPECT_EQ(*size, whole.size());
    EXPECT_EQ(streamed, whole);
    EXPECT_GT(blocks, 3u);

    // A sink's error ends the stream; audio too large reaches no sink at all.
    std::size_t calls = 0;
    const ByteSink refusing = [&](std::span<const std::uint8_t>) -> Status {
        ++calls;
        return Error{"disk full"};
    };
    // The first sink call fails, and no further call follows.
    EXPECT_EQ(stream_wav(250000, 1, samples, "", refusing).error(), "disk full");
    EXPECT_EQ(calls, 1u);
    // 2^31 samples need 2^32 bytes of data, more than the limit. The size check refuses them
    // before the sink is called, so `calls` stays 1.
    const std::span<const float> too_many(samples.data(), std::size_t{1} << 31);
    EXPECT_EQ(stream_wav(250000, 1, too_many, "", refusing).error(),
              "the audio is larger than a WAV file can hold (4 GiB)");
    EXPECT_EQ(calls, 1u);
}

TEST(ReadWav, ALongFileReadsBackSampleForSample) {
    // Three times 2^20 plus 17 samples, so the last block is not full.
    const std::vector<float> samples = long_signal(3 * 1048576 + 17);
    const ByteList wav = write_wav(8000, 1, samples, "").value();
    const Result<WavAudio> audio = read_wav(wav);
    ASSERT_TRUE(audio.ok());
    ASSERT_EQ(audio->samples.size(), samples.size());
    // With an empty header text the data chunk comes last, so its samples are the file's final 2 ×
    // count bytes.
    const std::uint8_t* data = wav.data() + wav.size() - 2 * samples.size();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto value = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        // Each sample must equal the stored 16-bit value divided by 32768 exactly.
        ASSERT_EQ(audio->samples[i], static_cast<float>(value) / 32768.0f) << i;
    }
}

}  // namespace
}  // namespace chirpex
