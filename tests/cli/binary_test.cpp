// SPDX-License-Identifier: GPL-2.0-or-later
// The real program: streams, exit status, round trips, and WAVs from sox.
#include <gtest/gtest.h>

#include "cli_support.h"

namespace chirpex {
namespace {

class Program : public testing::ScratchDir {};

TEST_F(Program, StreamsAndExitStatus) {
    testing::ProgramRun r = run_program({"help", "--bogus"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsageText);
    EXPECT_EQ(r.err, "");

    r = run_program({"lut", "--rows", "--stereo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: --rows: '--stereo' is not a valid number\n");

    // Without arguments the window opens; with no display to open it on, that is an error.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    r = run_program({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot open the window"), std::string::npos) << r.err;

    r = run_program({""});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: unknown command ''; try chirpex help\n");
}

TEST_F(Program, ClosedStandardOutputEndsQuietly) {
    const std::string command =
        "bash -c " +
        testing::quoted(std::string(CHIRPEX_BINARY) + " lut --digits 6 --rows 40000 2>" +
                        testing::quoted(path("err")) + " | head -1; echo ${PIPESTATUS[0]}");
    EXPECT_EQ(testing::run_shell_command(command).out,
              "sequential LUT: 16 bit chunks -> payloads 0..99999 (65536 entries)\n0\n");
    EXPECT_EQ(testing::slurp(path("err")), "");
}

// A reader that has left before the output came (a pipe into `head`, `true` here) ends a write
// to /dev/stdout as it ends standard output: quietly and with status 0.
TEST_F(Program, AnOutputWhoseReaderLeftEndsQuietly) {
    testing::spit(path("big.bin"), std::string(4000, 'x'));
    ASSERT_EQ(run_program({"encode", "--file", path("big.bin"), "-o", path("big.wav")}).status, 0);
    const std::string cases[] = {
        "encode --text hi -o /dev/stdout",
        // More than a pipe holds, so that the write meets the closed pipe.
        "decode " + testing::quoted(path("big.wav")) + " -o /dev/stdout",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        // The writer starts once the reader is surely gone.
        const std::string command =
            "bash -c " + testing::quoted("{ sleep 0.3; exec " + std::string(CHIRPEX_BINARY) + " " +
                                         args + " 2>" + testing::quoted(path("err")) +
                                         "; } | true; echo ${PIPESTATUS[0]}");
        EXPECT_EQ(testing::run_shell_command(command).out, "0\n");
        const std::string err = testing::slurp(path("err"));
        EXPECT_EQ(err.find("error"), std::string::npos) << err;
        EXPECT_EQ(err.find("wrote"), std::string::npos) << err;
    }
}

// One case per digit count, table mode and layout, so that they run side by side.
struct Layout {
    int digits;
    const char* lut;
    bool stereo;
};

class RoundTrip : public testing::ScratchDir, public ::testing::WithParamInterface<Layout> {};

TEST_P(RoundTrip, EveryMessageKindReadsBack) {
    const Layout layout = GetParam();
    const std::string bytes("\x00\x01\xfe\xff\x80 chirp", 11);
    testing::spit(path("in.bin"), bytes);
    const struct {
        std::vector<std::string> input;
        std::string shown;
    } messages[] = {
        {{"--text", "h\u00e9llo \U0001F600"}, "h\u00e9llo \U0001F600"},
        {{"--int", "123456789012345678901234567890"}, "123456789012345678901234567890"},
        {{"--bits", "1, 0 0 1 1"}, "10011"},
        {{"--file", path("in.bin")}, "00 01 fe ff 80 20 63 68 69 72 70"},
    };
    // Every kind at two digits; one kind in turn for the larger, slower frames.
    const int turn =
        ((layout.digits - 2) * 2 + (std::string(layout.lut) == "spread")) * 2 + layout.stereo;
    for (const auto& m : messages) {
        if (layout.digits != 2 && &m != &messages[turn % 4]) continue;
        std::vector<std::string> args = {
            "encode", "-o",      path("rt.wav"), "--digits", std::to_string(layout.digits),
            "--lut",  layout.lut};
        if (layout.stereo) args.push_back("--stereo");
        args.insert(args.end(), m.input.begin(), m.input.end());
        const testing::ProgramRun e = run_program(args);
        ASSERT_EQ(e.status, 0) << e.err;
        const testing::ProgramRun d = run_program({"decode", path("rt.wav")});
        ASSERT_EQ(d.status, 0) << d.err;
        EXPECT_EQ(d.out, m.shown + "\n");
    }
}

std::vector<Layout> every_layout() {
    std::vector<Layout> layouts;
    for (int digits = 2; digits <= 6; ++digits) {
        for (const char* lut : {"sequential", "spread"}) {
            for (const bool stereo : {false, true}) layouts.push_back({digits, lut, stereo});
        }
    }
    return layouts;
}

INSTANTIATE_TEST_SUITE_P(Layouts, RoundTrip, ::testing::ValuesIn(every_layout()),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             std::string name = "D";
                             name += std::to_string(info.param.digits);
                             name += "_";
                             name += info.param.lut;
                             name += info.param.stereo ? "_stereo" : "_mono";
                             return name;
                         });

TEST_F(Program, DecodesAFileBackToItsBytes) {
    const std::string bytes("\x00\x01\xfe\xff\x80 chirp", 11);
    testing::spit(path("in.bin"), bytes);
    const testing::ProgramRun e =
        run_program({"encode", "--file", path("in.bin"), "-o", path("f.wav"), "--stereo"});
    ASSERT_EQ(e.status, 0) << e.err;
    const testing::ProgramRun d = run_program({"decode", path("f.wav"), "-o", path("out.bin")});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.err, "1 frames, 7 chunks, 88 message bits\nwrote " + path("out.bin") + "\n");
    EXPECT_EQ(testing::slurp(path("out.bin")), bytes);
}

// sox writes the WAV and synthesises the tones: "Hi" at the default plan is tone 2317 in slot 0
// and tone 11536 in slot 1, each on the bin of its own number of Hz.
TEST_F(Program, DecodesWavsWrittenBySox) {
    const char* formats[] = {
        "-b 8 -e unsigned-integer", "-b 16 -e signed-integer", "-b 24 -e signed-integer",
        "-b 32 -e signed-integer",  "-b 32 -e floating-point", "-b 64 -e floating-point",
    };
    for (const char* format : formats) {
        for (const bool stereo : {false, true}) {
            const std::string wav = path("sox.wav");
            const std::string command = std::string("sox -D -n -r 250000 ") + format +
                                        (stereo ? " -c 2 " : " -c 1 ") + testing::quoted(wav) +
                                        " synth 1 sine 2317 sine 11536 remix 1,2" +
                                        (stereo ? " 0" : "") + " vol 0.4";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            std::vector<std::string> args = {"decode", wav};
            if (stereo) args.push_back("--stereo");
            const testing::ProgramRun d = run_program(args);
            EXPECT_EQ(d.status, 0) << format << " " << d.err;
            EXPECT_EQ(d.out, "Hi\n") << format << (stereo ? " stereo" : " mono");
            EXPECT_EQ(d.err, "1 frames, 2 chunks, 16 message bits\n") << format;
            // A pipe cannot be read where it lies: the same file read whole gives the same.
            args[1] = "/dev/stdin";
            const testing::ProgramRun piped = run_program(args, wav);
            EXPECT_EQ(piped.status, d.status) << format << " " << piped.err;
            EXPECT_EQ(piped.out, d.out) << format;
            EXPECT_EQ(piped.err, d.err) << format;
        }
    }
}

}  // namespace
}  // namespace chirpex
