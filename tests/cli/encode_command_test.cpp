// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <thread>

#include "cli_support.h"
#include "codec/header.h"
#include "codec/wav.h"
#include "codec/workers.h"
#include "thread_starts.h"

namespace chirpex {
namespace {

// Only the scratch folder is needed; every case goes through the in-process command line.
class EncodeCommand : public testing::ScratchDir {};

// Each case must fail with its own message, print nothing and leave the output file untouched. The
// order of cases shows which check wins. A missing -o beats bad digits, and input choice is
// checked before the file is read. A missing file or a folder as --file beats bad digits. Bad
// digits beat an oversized file.
TEST_F(EncodeCommand, FailuresInTheirOrderLeaveTheOutputAlone) {
    const std::string out = path("out.wav");
    // The output exists beforehand so a failed run can be shown not to overwrite it.
    testing::spit(out, "keep me");
    const std::string missing = path("missing.bin");
    // One byte more than the 17436 that 1073 frames of 130 bits carry with the end marker.
    const std::string big = path("big.bin");
    // 17437 bytes at default settings need 1074 frames, one frame more than the limit allows.
    testing::spit(big, std::string(17437, 'x'));
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"encode"}, "encode needs -o out.wav"},
        {{"encode", "--text", "x", "--digits", "9"}, "encode needs -o out.wav"},
        {{"encode", "-o", out}, "give exactly one of --text, --int, --bits, --file"},
        {{"encode", "-o", out, "word"}, "give exactly one of --text, --int, --bits, --file"},
        {{"encode", "-o", out, "--text", "a", "--file", "f"},
         "give exactly one of --text, --int, --bits, --file"},
        {{"encode", "-o", out, "--int", "-5", "--digits", "9"}, "an integer is digits 0-9 only"},
        {{"encode", "-o", out, "--bits", "0102"}, "'2' is not a binary digit"},
        {{"encode", "-o", out, "--file", missing}, missing + ": No such file or directory"},
        {{"encode", "-o", out, "--file", dir_.string()}, dir_.string() + ": Is a directory"},
        {{"encode", "-o", out, "--file", missing, "--digits", "9"},
         missing + ": No such file or directory"},
        {{"encode", "-o", out, "--file", dir_.string(), "--digits", "9"},
         dir_.string() + ": Is a directory"},
        {{"encode", "-o", out, "--file", big, "--digits", "9"}, "digits must be between 2 and 6"},
        {{"encode", "-o", out, "--text", "x", "--digits", "9"}, "digits must be between 2 and 6"},
        {{"encode", "-o", out, "--text", "x", "--step", "33"},
         "a frame of 8250000 samples is outside the supported 1 to 8000000; use a larger step "
         "or a smaller range"},
        // 1074 frames of 13 chunks... of 130 bits: the sample limit, before any synthesis.
        {{"encode", "-o", out, "--bits", std::string(1074 * 130 - 1, '1')},
         "this message needs 1074 frames (1074 s of audio), which is more than fits in memory; "
         "use a shorter message or shorter frames"},
        // A regular file's size alone gives the frames that its bytes would need.
        {{"encode", "-o", out, "--file", big},
         "this message needs 1074 frames (1074 s of audio), which is more than fits in memory; "
         "use a shorter message or shorter frames"},
        {{"encode", "-o", out, "--file", big, "--frame", "2"},
         "this message needs 1074 frames (2148 s of audio), which is more than fits in memory; "
         "use a shorter message or shorter frames"},
        {{"encode", "-o", out, "--file", big, "--stereo"},
         "this message needs 537 frames (537 s of audio), which is more than fits in memory; "
         "use a shorter message or shorter frames"},
    };
    // No failing case may write to either stream.
    for (const auto& c : cases) {
        const testing::CliRun r = testing::run_cli(c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.out + r.err, "");
    }
    // The file is untouched after every failure, and a failed --file read creates nothing.
    EXPECT_EQ(testing::slurp(out), "keep me");
    EXPECT_FALSE(std::filesystem::exists(missing));

    // Uses the long --out form. Opening the output is the last check, after all input is valid.
    const std::string unwritable = path("no-such-dir/out.wav");
    // "x" is a valid message, so the failure can only come from the output path.
    const testing::CliRun r = testing::run_cli({"encode", "--out", unwritable, "--text", "x"});
    EXPECT_EQ(r.error, unwritable + ": No such file or directory");
}

// The summary line on standard error comes before the "wrote" line with the file's real byte size.
// The settings chunk records the kind of input: text, integer or bits.
TEST_F(EncodeCommand, SummaryAndSettingsHeader) {
    const std::string out = path("hi.wav");
    const struct {
        std::vector<std::string> input;
        std::string first_line;
        std::string kind;
    } cases[] = {
        {{"--text", ""},
         "0 bits -> 1 chunks of 13 bits -> 1 frames, 1.0 s, 250000 Hz sample rate, top tone "
         "99999.0 Hz",
         "text"},
        {{"--text", "hi"},
         "16 bits -> 2 chunks of 13 bits -> 1 frames, 1.0 s, 250000 Hz sample rate, top tone "
         "99999.0 Hz",
         "text"},
        {{"--int", "255"},
         "8 bits -> 1 chunks of 13 bits -> 1 frames, 1.0 s, 250000 Hz sample rate, top tone "
         "99999.0 Hz",
         "integer"},
        {{"--bits", "1", "--digits", "3", "--step", "7.5", "--frame", "2"},
         "1 bits -> 1 chunks of 6 bits -> 1 frames, 2.0 s, 19000 Hz sample rate, top tone "
         "7492.5 Hz",
         "bits"},
    };
    // Even an empty text takes one chunk and one frame. An integer of 255 takes 8 bits.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"encode", "-o", out};
        args.insert(args.end(), c.input.begin(), c.input.end());
        const testing::CliRun r = testing::run_cli(args);
        ASSERT_TRUE(r.ok) << r.error;
        const std::string bytes = testing::slurp(out);
        // The byte count in the "wrote" line must equal the size of the file just read back.
        EXPECT_EQ(r.err, c.first_line + "\nwrote " + out + " (" + std::to_string(bytes.size()) +
                             " bytes)\n");
        EXPECT_EQ(r.out, "");
        // Reads the written file back and parses its settings chunk to check the stored kind.
        const Result<WavAudio> wav =
            read_wav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(wav.ok()) << wav.error();
        ASSERT_TRUE(wav->header.has_value());
        EXPECT_EQ(parse_header(*wav->header)->kind, c.kind);
    }
}

// One encode is the calling thread and its W workers, whatever the size of the file: the
// transform is planned once, on the calling thread, before any thread starts, and no other
// thread is started, not by the file's writer either (which makes a large file durable as it
// goes, a few MiB at a time).
TEST_F(EncodeCommand, ARunIsTheCallingThreadAndItsWorkersWhateverTheFileSize) {
    // The same path is rewritten for each frame count.
    const std::string out = path("out.wav");
    // 130 message bits a frame at the default settings, the end marker among them: 1.5 MB and
    // 10 MB of WAV.
    for (const std::size_t frames : {std::size_t{3}, std::size_t{20}}) {
        testing::CliRun r;
        const testing::RunThreads seen = testing::watch_threads([&] {
            r = testing::run_cli(
                {"encode", "-o", out, "--bits", std::string(frames * 130 - 1, '1')});
        });
        ASSERT_TRUE(r.ok) << r.error;
        // Checks that the bit count really produced the expected number of frames before thread
        // counts are compared.
        ASSERT_NE(r.err.find("-> " + std::to_string(frames) + " frames,"), std::string::npos);
        // The number of threads started must equal worker_count for the frame count, even for the
        // larger file.
        EXPECT_EQ(seen.started, worker_count(frames)) << frames << " frames";
        ASSERT_EQ(seen.plannings.size(), 1u) << frames << " frames";
        EXPECT_EQ(seen.plannings[0].thread, std::this_thread::get_id()) << frames << " frames";
        // The transform was planned before any thread existed beyond those already running.
        EXPECT_EQ(seen.plannings[0].threads_before, seen.before) << frames << " frames";
    }
}

}  // namespace
}  // namespace chirpex
