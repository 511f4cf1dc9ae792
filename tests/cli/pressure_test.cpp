// SPDX-License-Identifier: GPL-2.0-or-later
// The real program on inputs it can never use and outputs it cannot finish.
#include <gtest/gtest.h>

#include <string>

#include "cli_support.h"

namespace chirpex {
namespace {

class Pressure : public testing::ScratchDir {
  protected:
    // The program under a shell with `setup` run first (limits, ignored signals).
    testing::ProgramRun run_shell(const std::string& setup, const std::vector<std::string>& args) {
        std::string command = setup;
        command += "; exec ";
        command += CHIRPEX_BINARY;
        for (const std::string& arg : args) {
            command += ' ';
            command += testing::quoted(arg);
        }
        return run_sh(command);
    }

    testing::ProgramRun run_sh(const std::string& command) {
        const std::string err = path("sh-stderr.txt");
        return testing::run_shell_command(
            "sh -c " + testing::quoted(command) + " 2>" + testing::quoted(err), err);
    }
};

TEST_F(Pressure, InputsThatCanNeverBeUsedEndAtOnce) {
    testing::spit(path("big.bin"), std::string(17437, 'x'));
    testing::spit(path("fits.bin"), std::string(17436, 'x'));
    // Sparse files, larger than the memory limit below: only their first bytes decide.
    testing::spit(path("mz.bin"), "MZ");
    std::filesystem::resize_file(path("mz.bin"), std::uintmax_t{3} << 30);
    testing::spit(path("huge.wav"), std::string("RIFF\xff\xff\xff\xffWAVE", 12));
    std::filesystem::resize_file(path("huge.wav"), std::uintmax_t{5} << 30);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"encode", "--file", "/dev/zero", "-o", path("z.wav")},
         "error: /dev/zero: the file is longer than the 17436 bytes that these settings can "
         "encode\n"},
        // A regular file's size is known before it is read: the encoder answers.
        {{"encode", "--file", path("big.bin"), "-o", path("z.wav")},
         "error: this message needs 1074 frames (1074 s of audio), which is more than fits in "
         "memory; use a shorter message or shorter frames\n"},
        // Frames twice as long: 536 fit, of 130 bits each.
        {{"encode", "--file", "/dev/zero", "--frame", "2", "-o", path("z.wav")},
         "error: /dev/zero: the file is longer than the 8709 bytes that these settings can "
         "encode\n"},
        // Bad settings are still named after the read, as for any file.
        {{"encode", "--file", "/dev/zero", "--digits", "9", "-o", path("z.wav")},
         "error: digits must be between 2 and 6\n"},
        {{"decode", "/dev/zero"}, "error: not a WAV file\n"},
        {{"decode", path("mz.bin")}, "error: not a WAV file\n"},
        {{"decode", path("huge.wav")},
         "error: " + path("huge.wav") +
             ": the file is longer than a WAV file can be (4294967303 bytes)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2 % c.args.size()]);
        // A limit that reading an endless input whole would pass in a moment. The sanitizers'
        // shadow memory needs more address space than any such limit leaves, so there the
        // endless input alone has to end.
        const testing::ProgramRun r =
            run_shell(testing::kSanitized ? "true" : "ulimit -v 1000000", c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(path("z.wav")));
    }
    // A pipe's length is unknown until it is read: it is refused once past the bound.
    const testing::ProgramRun piped =
        run_sh("yes | " + std::string(CHIRPEX_BINARY) + " encode --file /dev/stdin -o " +
               testing::quoted(path("z.wav")));
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err,
              "error: /dev/stdin: the file is longer than the 17436 bytes that these settings can "
              "encode\n");
    EXPECT_FALSE(std::filesystem::exists(path("z.wav")));

    // A named pipe is opened once: its writer is not lost to a first look at its size.
    const std::string fifo = path("fifo");
    const std::string binary = CHIRPEX_BINARY;
    for (const auto& [writer, err] :
         {std::pair{"printf hi", std::string()},
          std::pair{"head -c 20000 /dev/zero",
                    "error: " + fifo +
                        ": the file is longer than the 17436 bytes that these settings can "
                        "encode\n"}}) {
        SCOPED_TRACE(writer);
        std::filesystem::remove(fifo);
        const testing::ProgramRun r =
            run_sh("mkfifo " + testing::quoted(fifo) + " && { " + writer + " > " +
                   testing::quoted(fifo) + " & } && timeout 20 " + binary + " encode --file " +
                   testing::quoted(fifo) + " -o " + testing::quoted(path("f.wav")));
        if (err.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err.rfind("16 bits -> ", 0), 0U) << r.err;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, err);
        }
    }

    // The largest message that fits still encodes: 1073 frames.
    const testing::ProgramRun r =
        run_program({"encode", "--file", path("fits.bin"), "-o", path("fits.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("-> 1073 frames"), std::string::npos) << r.err;
}

TEST_F(Pressure, AFailedWriteLeavesTheOldOutputWhole) {
    testing::spit(path("hi.bin"), "hi");
    ASSERT_EQ(run_program({"encode", "--text", "Hi", "-o", path("out.wav")}).status, 0);
    testing::spit(path("out.bin"), "old decoded bytes");
    const std::string old_wav = testing::slurp(path("out.wav"));
    std::string big(4000, 'x');
    testing::spit(path("big.bin"), big);
    ASSERT_EQ(run_program({"encode", "--file", path("big.bin"), "-o", path("big.wav")}).status, 0);

    // 100 KiB: the one-frame WAV (500 KB) and the decoded 4000 bytes of a file each fail.
    const std::string limit = "trap '' XFSZ; ulimit -f 4";
    testing::ProgramRun r = run_shell(limit, {"encode", "--text", "Hello", "-o", path("out.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.find("error")),
              "error: " + path("out.wav") + ": File too large\n");
    EXPECT_EQ(testing::slurp(path("out.wav")), old_wav);

    r = run_shell(limit, {"decode", path("big.wav"), "-o", path("out.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: " + path("out.bin") + ": File too large\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(testing::slurp(path("out.bin")), "old decoded bytes");

    // A file with a second name is written in place: its old contents come back all the same.
    std::filesystem::create_hard_link(path("out.wav"), path("second.wav"));
    r = run_shell(limit, {"encode", "--text", "Hello", "-o", path("out.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.find("error")),
              "error: " + path("out.wav") + ": File too large\n");
    EXPECT_EQ(testing::slurp(path("second.wav")), old_wav);

    // Nothing but the files themselves is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

// A descriptor's name is written through the descriptor the shell gave: lines appended before
// and after stay, as they do around `cat`.
TEST_F(Pressure, ADescriptorsNameKeepsWhatTheShellWroteAroundIt) {
    ASSERT_EQ(run_program({"encode", "--text", "Hi", "-o", path("hi.wav")}).status, 0);
    const std::string binary = CHIRPEX_BINARY;
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        testing::spit(path("log"), "first\n");
        const testing::ProgramRun r =
            run_sh("{ echo before; " + binary + " decode " + testing::quoted(path("hi.wav")) +
                   " -o " + name + "; echo; echo after; } >> " + testing::quoted(path("log")));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testing::slurp(path("log")), "first\nbefore\nHi\nafter\n");
    }
}

}  // namespace
}  // namespace chirpex
