// SPDX-License-Identifier: GPL-2.0-or-later
// Running the command line in-process and as the real program, with a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../test_support.h"
#include "cli/commands.h"

namespace chirpex::testing {

struct CliRun {
    bool ok;
    std::string error;
    std::string out;
    std::string err;
};

inline CliRun run_cli(const std::vector<std::string>& args) {
    Console console;
    const Status status = run_command_line(args, console);
    return {status.ok(), status.ok() ? "" : status.error(), console.out, console.err};
}

// The program itself, with its standard error folded into `err` and the exit status.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs a shell command and gives its exit status and standard output; `err` is read from
// `err_path` when the command sends its standard error there.
inline ProgramRun run_shell_command(const std::string& command, const std::string& err_path = "") {
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out,
            err_path.empty() ? std::string() : slurp(err_path)};
}

class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "chirpex-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // `piped_from`, when given, is the file that reaches the program's standard input through
    // a pipe.
    ProgramRun run_program(const std::vector<std::string>& args,
                           const std::string& piped_from = "") {
        std::string command = piped_from.empty() ? "" : "cat " + quoted(piped_from) + " | ";
        command += CHIRPEX_BINARY;
        for (const std::string& arg : args) {
            command += ' ';
            command += quoted(arg);
        }
        const std::string err_path = path("stderr.txt");
        command += " 2>";
        command += quoted(err_path);
        return run_shell_command(command, err_path);
    }

    std::filesystem::path dir_;
};

}  // namespace chirpex::testing
