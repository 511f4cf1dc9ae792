// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/wav_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../test_support.h"
#include "codec/encoder.h"
#include "codec/file_io_os.h"
#include "codec/framing.h"
#include "codec/header.h"
#include "codec/plan.h"

namespace chirpex {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory under the system temp directory, and TearDown removes it along
// with everything written there. mkdtemp fills in the XXXXXX inside the buffer it is given, which
// is why the edited pattern is the path that is kept.
class WavFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "chirpex-wavfile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// Writes the lowest `bytes` bytes of v, least significant first, and drops any higher bytes.
// Example: v = 0x1234 with 2 bytes gives 0x34, then 0x12.
void put_le(ByteList& out, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// tag is the WAV format code: 1 for integer PCM and 3 for IEEE float, as in the formats used
// below.
struct Format {
    const char* name;
    std::uint16_t tag;
    std::uint16_t bits;
};

// x in the format's own encoding, by the textbook scaling (not the reader's code).
void put_sample(ByteList& out, const Format& f, float x) {
    // Only the integer formats use the clamped value; float samples are written exactly as they
    // are.
    const double clamped = std::fmax(-1.0, std::fmin(1.0, static_cast<double>(x)));
    if (f.tag == 3 && f.bits == 32) return put_le(out, std::bit_cast<std::uint32_t>(x), 4);
    if (f.tag == 3) return put_le(out, std::bit_cast<std::uint64_t>(static_cast<double>(x)), 8);
    if (f.bits == 8)
        return put_le(out, static_cast<std::uint64_t>(std::lround(clamped * 127) + 128), 1);
    // scale is 2^(bits-1) - 1, for example 32767 at 16 bits. A negative result wraps when cast to
    // uint64, and put_le keeps only the low bytes, which gives two's complement: -1.0 at 16 bits
    // becomes -32767, written as 0x01 0x80.
    const double scale = std::ldexp(1.0, f.bits - 1) - 1;
    put_le(out, static_cast<std::uint64_t>(std::llround(clamped * scale)), f.bits / 8);
}

// A WAV of the samples in the format, with a chunk of odd size before the data so that the
// samples start at an offset of no particular alignment.
ByteList wav_in_format(const Format& f, std::uint16_t channels, std::uint32_t rate,
                       std::span<const float> samples, const std::string& header) {
    ByteList body;
    for (const char c : std::string("fmt ")) body.push_back(static_cast<std::uint8_t>(c));
    // This is a 16-byte fmt body: tag, channels, rate, byte rate, block align and bits per sample.
    put_le(body, 16, 4);
    put_le(body, f.tag, 2);
    put_le(body, channels, 2);
    put_le(body, rate, 4);
    put_le(body, std::uint64_t{rate} * channels * f.bits / 8, 4);
    put_le(body, channels * f.bits / 8, 2);
    put_le(body, f.bits, 2);
    for (const char c : std::string("CHRX")) body.push_back(static_cast<std::uint8_t>(c));
    put_le(body, header.size(), 4);
    body.insert(body.end(), header.begin(), header.end());
    // A RIFF chunk with an odd size gets one pad byte after it, and the size field does not count
    // that byte.
    if (header.size() % 2 != 0) body.push_back(0);
    for (const char c : std::string("junk")) body.push_back(static_cast<std::uint8_t>(c));
    // The size field says 3, and the fourth byte inserted is the pad.
    put_le(body, 3, 4);
    body.insert(body.end(), {1, 2, 3, 0});
    for (const char c : std::string("data")) body.push_back(static_cast<std::uint8_t>(c));
    // The data size counts the bytes of every interleaved sample across all channels.
    put_le(body, samples.size() * f.bits / 8, 4);
    for (const float x : samples) put_sample(body, f, x);
    ByteList out;
    for (const char c : std::string("RIFF")) out.push_back(static_cast<std::uint8_t>(c));
    // The RIFF size counts "WAVE" and the body but not the 8-byte RIFF head itself.
    put_le(out, body.size() + 4, 4);
    for (const char c : std::string("WAVE")) out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// If either report failed, only the error texts are compared. Otherwise every field is compared,
// and the message is compared only when both decodings produced one.
void expect_same_report(const Result<DecodeReport>& a, const Result<DecodeReport>& b) {
    ASSERT_EQ(a.ok(), b.ok());
    if (!a.ok()) {
        EXPECT_EQ(a.error(), b.error());
        return;
    }
    EXPECT_EQ(a->frames, b->frames);
    EXPECT_EQ(a->chunks, b->chunks);
    EXPECT_EQ(a->raw_bits, b->raw_bits);
    EXPECT_EQ(a->warnings, b->warnings);
    ASSERT_EQ(a->message.ok(), b->message.ok());
    if (a->message.ok()) {
        EXPECT_EQ(*a->message, *b->message);
    }
}

// An error from opening the file is passed on as the result's error; otherwise the file is moved
// into open_wav_file.
Result<WavFileSource> open_path(const fs::path& path) {
    Result<InputFile> file = InputFile::open(path.string());
    if (!file) return std::move(file).take_error();
    return open_wav_file(std::move(*file));
}

// Decoding a file where it lies gives exactly the report of decoding its whole read, for every
// sample format, mono and stereo, with leftover samples and several frames per worker.
TEST_F(WavFile, DecodingWhereTheFileLiesMatchesTheWholeRead) {
    const Format formats[] = {{"pcm8", 1, 8},   {"pcm16", 1, 16},   {"pcm24", 1, 24},
                              {"pcm32", 1, 32}, {"float32", 3, 32}, {"float64", 3, 64}};
    // A fixed seed makes the bits and the noise the same on every run.
    std::mt19937 random(19);
    for (const bool stereo : {false, true}) {
        Settings settings;
        settings.digits = 2;
        settings.stereo = stereo;
        const FramePlan plan = *plan_for_settings(settings);
        BitList bits(200);
        for (auto& bit : bits) bit = static_cast<std::uint8_t>(random() & 1u);
        ProgressCounter progress{0};
        SampleList samples = *encode_frames(plan, frame_message(plan, bits).frames, progress);
        // Noise keeps the levels below 1 and the leftover samples are never looked at.
        std::normal_distribution<float> noise(0.0f, 0.01f);
        for (float& s : samples) s += noise(random);
        // Five samples of 0.25 follow the encoded ones as leftovers.
        samples.resize(samples.size() + 5, 0.25f);

        for (const Format& f : formats) {
            SCOPED_TRACE(std::string(f.name) + (stereo ? " stereo" : " mono"));
            const ByteList wav = wav_in_format(f, static_cast<std::uint16_t>(plan.channels()),
                                               plan.sr, samples, header_text(plan, "bits"));
            const fs::path path = dir_ / "in.wav";
            testing::spit(path, std::string(wav.begin(), wav.end()));

            // The same bytes are read whole and from disk; header and sample count must agree
            // before the two decodings are compared.
            const Result<WavAudio> whole = read_wav(wav);
            ASSERT_TRUE(whole.ok()) << whole.error();
            Result<WavFileSource> source = open_path(path);
            ASSERT_TRUE(source.ok()) << source.error();
            EXPECT_EQ(source->layout.header, whole->header);
            EXPECT_EQ(source->layout.sample_count(), whole->samples.size());

            ProgressCounter a{0};
            ProgressCounter b{0};
            const Result<DecodeReport> expected = decode_samples(plan, whole->samples, a);
            ASSERT_TRUE(expected.ok()) << expected.error();
            ASSERT_TRUE(expected->message.ok());
            EXPECT_EQ(*expected->message, bits);
            expect_same_report(
                decode_recording(plan, source->layout.sample_count(), source->frames, b), expected);
            // Both decodings must also report the same progress.
            EXPECT_EQ(b.load(), a.load());
        }
    }
}

// A file that loses its samples after its layout was read fails the decoding with a text, not
// a fault.
TEST_F(WavFile, AFileCutAfterItsLayoutFailsTheDecoding) {
    Settings settings;
    settings.digits = 2;
    const FramePlan plan = *plan_for_settings(settings);
    ProgressCounter progress{0};
    const SampleList samples =
        *encode_frames(plan, frame_message(plan, BitList(100, 1)).frames, progress);
    const ByteList wav = *write_wav_with_header(plan, samples, "bits");
    const fs::path path = dir_ / "cut.wav";
    testing::spit(path, std::string(wav.begin(), wav.end()));
    Result<WavFileSource> source = open_path(path);
    ASSERT_TRUE(source.ok()) << source.error();
    // The file is halved only after open_path has read its layout, so the layout still counts
    // every sample while the data behind it is gone.
    fs::resize_file(path, wav.size() / 2);

    const Result<DecodeReport> report =
        decode_recording(plan, source->layout.sample_count(), source->frames, progress);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error(), path.string() + ": the file became shorter while it was read");
}

}  // namespace
}  // namespace chirpex
