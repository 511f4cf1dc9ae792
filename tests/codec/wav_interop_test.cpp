// SPDX-License-Identifier: GPL-2.0-or-later
// Other readers and writers of WAV files as oracles: sox and Python's wave module.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "codec/wav.h"

namespace chirpex {
namespace {

namespace fs = std::filesystem;

// Result of one shell command: `status` is the raw value `pclose` returns (a wait status, so 0
// means the command exited with 0), and `out` holds only what the command wrote to standard output
// unless the command itself redirects standard error with `2>&1`.
struct CommandOutput {
    int status;
    std::string out;
};

// Runs `command` through the shell and collects its whole standard output. If the pipe cannot be
// opened, it returns status -1 with empty output, which every caller's check against 0 treats as a
// failure.
CommandOutput run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string out;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    return {pclose(pipe), out};
}

// Wraps the path in single quotes so that the shell passes it as one word even when the temporary
// directory's name holds spaces.
std::string quoted(const fs::path& path) {
    std::string text = "'";
    text += path.string();
    text += "'";
    return text;
}

void write_file(const fs::path& path, const ByteList& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty list, which the
// callers' size checks then reject.
ByteList read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteList(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a fresh directory of its own under gtest's temporary directory, so that the
// files written by sox, Python and the encoder never clash between tests.
class WavInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        // `mkdtemp` replaces the trailing XXXXXX in place, which is why the pattern is built in a
        // mutable string and `dir_` is taken from that string after the call.
        std::string pattern = (fs::path(::testing::TempDir()) / "wav_interop_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Errors are ignored so that a failed removal cannot turn a passing test into a failing
        // one.
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
};

// Some exact values and a sine, all inside (-1, 1] minus the top, which sox clips.
std::vector<float> test_signal(std::size_t frames, std::size_t channels) {
    // The nine fixed values come first. A request for fewer than nine samples keeps only the
    // leading ones: frames 3 and channels 1 give {0, 0.5, -0.5}.
    std::vector<float> s = {0.0f, 0.5f, -0.5f, 0.25f, -1.0f, 0.9f, -0.9f, 0.123456f, -0.0078125f};
    while (s.size() < frames * channels) {
        const double t = static_cast<double>(s.size());
        // The sine keeps counting from the current sample index, with a period of 37 samples and
        // an amplitude of 0.8, so it never reaches the top of the range.
        s.push_back(static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * t / 37.0)));
    }
    s.resize(frames * channels);
    return s;
}

// The value a correct 16-bit file must hold: clamp, scale by 32767, then round half away from
// zero. For example 0.5 gives 16383.5, which becomes 16384, and -1.0 gives -32767, not -32768.
std::int16_t expected_pcm16(float x) {
    return static_cast<std::int16_t>(std::round(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

TEST_F(WavInterop, OurFilesOpenInSoxAndPythonWave) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels;
        std::size_t frames;
        std::string header;
    };
    // The header texts are 19, 20, 1 and 0 bytes long, so both the padded and the unpadded text
    // chunk are checked. The third case, with 3 frames, stays inside the fixed values.
    const Case cases[] = {
        {8000, 1, 101, "chirpex=1\ndigits=2\n"},   // odd header, padded
        {44100, 2, 64, "chirpex=1\ndigits=25\n"},  // even header
        {250000, 1, 3, "x"},
        {48000, 2, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, header of " +
                     std::to_string(c.header.size()) + " bytes");
        const std::vector<float> samples = test_signal(c.frames, c.channels);
        const Result<ByteList> wav = write_wav(c.rate, c.channels, samples, c.header);
        ASSERT_TRUE(wav.ok());
        const fs::path path = dir_ / "ours.wav";
        write_file(path, *wav);

        // Asks sox for one property at a time: `-r` rate, `-c` channels, `-s` samples per channel
        // and `-b` bits. Each answer must be exactly the value followed by a newline.
        for (const auto& [flag, value] :
             {std::pair{"-r", std::to_string(c.rate)}, std::pair{"-c", std::to_string(c.channels)},
              std::pair{"-s", std::to_string(c.frames)}, std::pair{"-b", std::string("16")}}) {
            const CommandOutput info = run("sox --i " + std::string(flag) + " " + quoted(path));
            ASSERT_EQ(info.status, 0) << "sox --i " << flag << " failed: " << info.out;
            EXPECT_EQ(info.out, value + "\n") << flag;
        }

        // The Python script prints rate, channels, frame count and sample width on one line, then
        // every sample unpacked as a little-endian signed 16-bit integer.
        const CommandOutput py =
            run("python3 -c 'import sys, wave, struct\n"
                "w = wave.open(sys.argv[1], \"rb\")\n"
                "print(w.getframerate(), w.getnchannels(), w.getnframes(), w.getsampwidth())\n"
                "d = w.readframes(w.getnframes())\n"
                "print(*struct.unpack(\"<%dh\" % (len(d) // 2), d))' " +
                quoted(path));
        ASSERT_EQ(py.status, 0) << py.out;
        std::istringstream lines(py.out);
        std::uint32_t rate = 0;
        std::uint16_t channels = 0;
        std::size_t frames = 0, width = 0;
        lines >> rate >> channels >> frames >> width;
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(width, 2u);
        std::vector<int> values;
        // Reads integers until extraction fails at the end of the output, so `values` holds every
        // unpacked sample.
        for (int v; lines >> v;) values.push_back(v);
        ASSERT_EQ(values.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(values[i], expected_pcm16(samples[i])) << "sample " << i;
        }
    }
}

TEST_F(WavInterop, ReadsWhatSoxWrites) {
    struct Format {
        const char* sox_options;
        float step;             // the format's quantisation step
        std::uint16_t fmt_tag;  // the tag sox puts in its fmt chunk
    };
    // `step` is the tolerance for each sample, one quantisation step of the stored format.
    // `fmt_tag` is 1 for integer PCM, 3 for IEEE float and 0xFFFE for the extensible form, which
    // sox uses for 24-bit and 32-bit integers.
    const Format formats[] = {
        {"-e unsigned-integer -b 8", 1.0f / 128, 1},
        {"-e signed-integer -b 16", 1.0f / 32768, 1},
        {"-e signed-integer -b 24", 1.0f / 8388608, 0xFFFE},
        // 32-bit values read back through a float: the float's own precision limits them.
        {"-e signed-integer -b 32", 1.0f / 16777216, 0xFFFE},
        // sox carries samples as 32-bit integers inside, so floats come out of it requantised.
        {"-e floating-point -b 32", 1.0f / 16777216, 3},
        {"-e floating-point -b 64", 1.0f / 16777216, 3},
    };
    struct Layout {
        std::uint32_t rate;
        std::uint16_t channels;
        std::size_t frames;
    };
    const Layout layouts[] = {{8000, 1, 257}, {44100, 2, 100}};

    for (const Layout& layout : layouts) {
        const std::vector<float> input = test_signal(layout.frames, layout.channels);
        ByteList raw;
        // The input goes to sox as raw little-endian 32-bit floats, which matches the `-t f32 -L`
        // options given below.
        for (const float v : input) {
            const auto bits = std::bit_cast<std::uint32_t>(v);
            for (int k = 0; k < 4; ++k) raw.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
        const fs::path raw_path = dir_ / "input.raw";
        write_file(raw_path, raw);

        for (const Format& format : formats) {
            SCOPED_TRACE(std::string(format.sox_options) + ", " + std::to_string(layout.channels) +
                         " channels");
            const fs::path wav_path = dir_ / "sox.wav";
            // `-D` turns off sox's dither, so the stored values differ from the input only by
            // plain requantisation. `2>&1` makes sox's error text reach the failure message.
            const CommandOutput sox =
                run("sox -D -t f32 -L -r " + std::to_string(layout.rate) + " -c " +
                    std::to_string(layout.channels) + " " + quoted(raw_path) + " " +
                    format.sox_options + " " + quoted(wav_path) + " 2>&1");
            ASSERT_EQ(sox.status, 0) << sox.out;
            const ByteList file = read_file(wav_path);
            ASSERT_GE(file.size(), 22u);
            // Bytes 20 and 21 hold the format tag: 12 bytes of RIFF header plus the 8-byte fmt
            // chunk header, with the fmt chunk first as sox writes it.
            EXPECT_EQ(file[20] | (file[21] << 8), format.fmt_tag);

            const Result<WavAudio> audio = read_wav(file);
            ASSERT_TRUE(audio.ok()) << audio.error();
            EXPECT_EQ(audio->sample_rate, layout.rate);
            EXPECT_EQ(audio->channels, layout.channels);
            // sox writes no CHRX chunk, so no header text may appear.
            EXPECT_FALSE(audio->header.has_value());
            ASSERT_EQ(audio->samples.size(), input.size());
            for (std::size_t i = 0; i < input.size(); ++i) {
                EXPECT_NEAR(audio->samples[i], input[i], format.step) << "sample " << i;
            }
        }
    }
}

}  // namespace
}  // namespace chirpex
