// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <thread>

#include "cli_support.h"
#include "codec/encoder.h"
#include "codec/framing.h"
#include "codec/header.h"
#include "codec/wav.h"
#include "codec/workers.h"
#include "thread_starts.h"

namespace chirpex {
namespace {

// A WAV with only "fmt " and "data": our writer's file minus its empty settings chunk.
std::string plain_wav(std::uint32_t sr, std::uint16_t channels, std::span<const float> samples) {
    // With an empty header string, the writer still emits a settings chunk. Its 8-byte chunk
    // header starts at offset 36: 12 bytes of RIFF header plus a 24-byte "fmt " chunk. The erase
    // below relies on that layout.
    const ByteList with_chunk = *write_wav(sr, channels, samples, "");
    std::string bytes(with_chunk.begin(), with_chunk.end());
    // The empty chunk is only its 8-byte id and size, so removing these 8 bytes leaves "data"
    // right after "fmt ".
    bytes.erase(36, 8);
    // The RIFF size field counts everything after "RIFF" and itself, so it is the file length
    // minus 8. It has to shrink by the 8 bytes just erased.
    const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
    // Stores the size little-endian, one byte at a time, in offsets 4 to 7.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(riff >> (8 * i));
    return bytes;
}

// Fixture that builds encoded WAV inputs in the scratch folder, so decode can be run on them
// through the in-process command line.
class DecodeCommand : public testing::ScratchDir {
  protected:
    // Writes a WAV of the given frames with the plan's settings chunk (or none), plus
    // `extra` trailing zero samples.
    std::string write(const std::string& name, const FramePlan& plan,
                      const std::vector<ToneFrame>& frames, bool with_header = true,
                      std::string_view kind = "text", std::size_t extra = 0) {
        ProgressCounter progress{0};
        SampleList samples = *encode_frames(plan, frames, progress);
        // Zero samples past the last whole frame are what decode reports as "samples after the
        // last whole frame were ignored". The warning test appends 5.
        samples.resize(samples.size() + extra, 0.0f);
        const std::string file = path(name);
        // With the header, the file carries its own plan and kind. Without it, only the sample
        // rate and channel count reach the file, so decode must take its settings from the command
        // line.
        if (with_header) {
            const ByteList wav = *write_wav_with_header(plan, samples, kind);
            testing::spit(file, std::string(wav.begin(), wav.end()));
        } else {
            testing::spit(file,
                          plain_wav(plan.sr, static_cast<std::uint16_t>(plan.channels()), samples));
        }
        return file;
    }

    // Default settings except for the digit count. At 2 digits each chunk is 3 bits, so "Hi" (16
    // bits) shows as 6 chunks in the counts line.
    static FramePlan small_plan(std::uint32_t digits = 2) {
        Settings s;
        s.digits = digits;
        return *plan_for_settings(s);
    }

    std::string encoded(const std::string& name, const BitList& bits, std::string_view kind) {
        const FramePlan plan = small_plan();
        return write(name, plan, frame_message(plan, bits).frames, true, kind);
    }
};

// The printed form follows --as when given, even in upper case as "TEXT", and otherwise the kind
// stored in the header. With --as int, "Hi" prints as 72·256 + 105 = 18537.
TEST_F(DecodeCommand, KindShownFollowsAsThenTheHeader) {
    const BitList hi = bytes_to_bits(std::string_view("Hi"));
    const struct {
        std::string kind;
        std::vector<std::string> extra;
        std::string shown;
    } cases[] = {
        {"text", {}, "Hi\n"},
        {"binary", {}, "0100100001101001\n"},
        {"number", {}, "Hi\n"},
        {"file", {}, "48 69\n"},
        {"text", {"--as", "int"}, "18537\n"},
        {"bits", {"--as", "TEXT"}, "Hi\n"},
    };
    for (const auto& c : cases) {
        // "--digits 9" is out of range but does no harm here: the file's settings chunk supplies
        // the plan. Compare the headerless file below, where the same flag is an error.
        std::vector<std::string> args = {"decode", encoded("hi.wav", hi, c.kind), "--digits", "9"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const testing::CliRun r = testing::run_cli(args);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.out, c.shown) << c.kind;
        // The counts line goes to standard error, so standard output holds only the message.
        EXPECT_EQ(r.err, "1 frames, 6 chunks, 16 message bits\n");
    }
}

TEST_F(DecodeCommand, WritesWholeBytesToAFile) {
    const std::string out = path("out.bin");
    const std::string bytes("\x00\xff\x10\n", 4);
    const std::string wav = encoded("bytes.wav", bytes_to_bits(bytes), "file");
    // With -o the raw bytes are written whatever --as says. Standard output stays empty, and
    // standard error gets the counts line and then the "wrote" line.
    testing::CliRun r = testing::run_cli({"decode", "-o", out, wav, "--as", "int"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(testing::slurp(out), bytes);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "2 frames, 11 chunks, 32 message bits\nwrote " + out + "\n");

    // An empty message gives an empty file, and on standard output a lone newline.
    r = testing::run_cli({"decode", "-o", out, encoded("empty.wav", {}, "text")});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(testing::slurp(out), "");
    EXPECT_EQ(testing::run_cli({"decode", path("empty.wav")}).out, "\n");

    // Seeded so the failures below can show the output file is left as it was.
    testing::spit(out, "keep");
    const std::string twelve = encoded("twelve.wav", BitList(12, 1), "bits");
    r = testing::run_cli({"decode", "-o", out, twelve});
    EXPECT_EQ(r.error,
              "the message is not a whole number of bytes, so it cannot be written as a file");
    // The counts line is still printed before the byte-length check rejects the message.
    EXPECT_EQ(r.err, "1 frames, 5 chunks, 12 message bits\n");
    EXPECT_EQ(testing::slurp(out), "keep");
    EXPECT_EQ(testing::run_cli({"decode", twelve}).out, "111111111111\n");
    // One bit past whole bytes is no byte more.
    r = testing::run_cli({"decode", "-o", out, encoded("nine.wav", BitList(9, 1), "bits")});
    EXPECT_EQ(r.error,
              "the message is not a whole number of bytes, so it cannot be written as a file");
    EXPECT_EQ(testing::slurp(out), "keep");

    // An output path in a missing folder fails with the path followed by the system's error text.
    r = testing::run_cli({"decode", "-o", path("nowhere/x"), wav});
    EXPECT_EQ(r.error, path("nowhere/x") + ": No such file or directory");
}

TEST_F(DecodeCommand, WarningsComeBeforeTheCountsLine) {
    // Slot 0 and 1 sound, slot 2 is silent, slot 3 sounds again: one ignored tone.
    const FramePlan plan = small_plan();
    const ToneFrame frame = {{0, 0, 5, 5, 5}, {0, 1, 0, 0, 10}, {0, 3, 1, 1, 31}};
    // The 5 extra samples trigger the first warning. The silent slot 2 triggers the second, and
    // both come before the counts line.
    const std::string wav = write("warn.wav", plan, {frame}, true, "bits", 5);
    const testing::CliRun r = testing::run_cli({"decode", wav});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.err,
              "warning: 5 samples after the last whole frame were ignored\n"
              "warning: 1 tones after the first silent slot were ignored\n"
              "1 frames, 2 chunks, 2 message bits\n");
    EXPECT_EQ(r.out, "10\n");
}

TEST_F(DecodeCommand, NoEndMarkerNamesTheRawBitCount) {
    const FramePlan plan = small_plan();
    // The frame's only tone is in slot 1, so slot 0 is already silent. The tone is ignored and no
    // raw bits are decoded at all.
    const std::string silent_first = write("s.wav", plan, {{{0, 1, 4, 4, 14}}});
    testing::CliRun r = testing::run_cli({"decode", silent_first});
    EXPECT_EQ(r.error, "no end marker found in the decoded bits (0 raw bits decoded)");
    EXPECT_EQ(r.err, "warning: 1 tones after the first silent slot were ignored\n");
    // A single tone in slot 0 decodes to one 3-bit chunk, but those bits hold no end marker.
    const std::string zero_chunk = write("z.wav", plan, {{{0, 0, 0, 0, 0}}});
    r = testing::run_cli({"decode", zero_chunk});
    EXPECT_EQ(r.error, "no end marker found in the decoded bits (3 raw bits decoded)");
}

TEST_F(DecodeCommand, FilesWithoutASettingsChunkUseTheCommandLine) {
    // Three digits, written without a settings chunk, so the file records only its 8000 Hz mono
    // format.
    const FramePlan plan = small_plan(3);
    const std::string plain =
        write("plain.wav", plan, frame_message(plan, BitList{1, 0, 1}).frames, false);
    testing::CliRun r = testing::run_cli({"decode", plain, "--digits", "3", "--as", "bits"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, "101\n");
    // Without a header the command-line digits are validated, and 9 is rejected.
    EXPECT_EQ(testing::run_cli({"decode", plain, "--digits", "9"}).error,
              "digits must be between 2 and 6");
    // The default settings imply 250000 Hz, which the file's 8000 Hz contradicts.
    EXPECT_EQ(testing::run_cli({"decode", plain}).error,
              "this file is 8000 Hz with 1 channel(s) but the settings call for 250000 Hz with 1");
    // --stereo keeps the rate but asks for 2 channels against the file's 1.
    EXPECT_EQ(testing::run_cli({"decode", plain, "--digits", "3", "--stereo"}).error,
              "this file is 8000 Hz with 1 channel(s) but the settings call for 8000 Hz with 2");
}

TEST_F(DecodeCommand, InputFailures) {
    const std::string wav = encoded("a.wav", BitList{1}, "bits");
    const std::string missing = path("missing.wav");
    const std::string not_wav = path("not.wav");
    testing::spit(not_wav, "hello");
    const std::string bad_header = path("bad-header.wav");
    {
        // A settings chunk that parses but lacks step_hz.
        const Result<ByteList> bytes = write_wav(8000, 1, std::vector<float>(8000), "digits=5\n");
        testing::spit(bad_header, std::string(bytes->begin(), bytes->end()));
    }
    const std::string quiet = path("quiet.wav");
    // One sample short of the 250000 a frame needs at the default settings.
    testing::spit(quiet, plain_wav(250000, 1, std::vector<float>(249999)));
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"decode", "-o", "x"}, "decode needs a WAV file"},
        {{"decode", missing}, missing + ": No such file or directory"},
        {{"decode", not_wav}, "not a WAV file"},
        {{"decode", bad_header}, "header is missing 'step_hz'"},
        {{"decode", quiet},
         "the audio is shorter than one frame (250000 samples per channel needed)"},
        {{"decode", missing, wav}, ""},  // the last path counts
    };
    // Each failing case must leave both streams empty. The two-path case succeeds, since only the
    // last path is decoded.
    for (const auto& c : cases) {
        const testing::CliRun r = testing::run_cli(c.args);
        EXPECT_EQ(r.error, c.error);
        if (!r.ok) {
            EXPECT_EQ(r.out + r.err, "");
        }
    }
}

// One decode is the calling thread and its W workers: the transform is planned once, on the
// calling thread, before any thread starts, and no other thread is started.
TEST_F(DecodeCommand, ARunIsTheCallingThreadAndItsWorkers) {
    const std::string wav = path("in.wav");
    // The encode test notes 130 message bits per frame at default settings, end marker included.
    // So frames·130−1 bits fill exactly that many frames.
    for (const std::size_t frames : {std::size_t{1}, std::size_t{20}}) {
        ASSERT_TRUE(
            testing::run_cli({"encode", "-o", wav, "--bits", std::string(frames * 130 - 1, '1')})
                .ok);
        testing::CliRun r;
        const testing::RunThreads seen = testing::watch_threads([&] {
            r = testing::run_cli({"decode", wav, "--as", "bits"});
        });
        ASSERT_TRUE(r.ok) << r.error;
        // The count of started threads must match worker_count for this frame count, with no extra
        // threads.
        EXPECT_EQ(seen.started, worker_count(frames)) << frames << " frames";
        ASSERT_EQ(seen.plannings.size(), 1u) << frames << " frames";
        EXPECT_EQ(seen.plannings[0].thread, std::this_thread::get_id()) << frames << " frames";
        // Planning saw the same thread count as before the run, so it happened before any worker
        // started.
        EXPECT_EQ(seen.plannings[0].threads_before, seen.before) << frames << " frames";
    }
}

}  // namespace
}  // namespace chirpex
