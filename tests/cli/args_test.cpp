// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/args.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cli_support.h"

namespace chirpex {
namespace {

using testing::run_cli;

Result<CliArgs> scan(std::vector<std::string> rest) {
    rest.insert(rest.begin(), "lut");
    return scan_options(rest);
}

TEST(OptionValue, TakesTheNextArgumentWhateverItIs) {
    const std::vector<std::string> args = {"lut", "--rows", "-x", "--text"};
    std::size_t pos = 1;
    EXPECT_EQ(*option_value(args, pos, "--rows"), "-x");
    EXPECT_EQ(pos, 2u);
    pos = 3;
    EXPECT_EQ(option_value(args, pos, "--text").error(), "--text needs a value");
}

TEST(ScanOptions, FillsEveryField) {
    const Result<CliArgs> a =
        scan({"--text", "--stereo", "-o",      "a.wav", "--int",    " 42",      "--bits",
              "",       "--file",   "f",       "--as",  "Binary",   "--lut",    "spread",
              "--step", "2.5",      "--frame", "-0",    "--digits", "+006",     "--rows",
              "007",    "pos1",     "",        "--out", "b.wav",    "--digits", "3"});
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(a->text, "--stereo");
    EXPECT_FALSE(a->settings.stereo);
    EXPECT_EQ(a->integer, " 42");
    EXPECT_EQ(a->bits, "");
    EXPECT_EQ(a->file, "f");
    EXPECT_EQ(a->as_kind, MessageKind::Bits);
    EXPECT_EQ(a->settings.lut, LutMode::Spread);
    EXPECT_EQ(a->settings.step_hz, 2.5);
    EXPECT_TRUE(std::signbit(a->settings.frame_secs));
    EXPECT_EQ(a->settings.digits, 3u);
    EXPECT_EQ(a->rows, 7u);
    EXPECT_EQ(a->positional, "");
    EXPECT_EQ(a->out, "b.wav");
    EXPECT_TRUE(scan({"--stereo"})->settings.stereo);
    const CliArgs defaults = *scan({});
    EXPECT_EQ(defaults.settings, Settings{});
    EXPECT_EQ(defaults.rows, 12u);
}

TEST(ScanOptions, NumberRules) {
    const struct {
        std::vector<std::string> args;
        const char* error;  // empty when the scan succeeds
    } cases[] = {
        {{"--rows", "+7"}, ""},
        {{"--rows", "18446744073709551615"}, ""},
        {{"--rows", "18446744073709551616"},
         "--rows: '18446744073709551616' is not a valid number"},
        {{"--rows", ""}, "--rows: '' is not a valid number"},
        {{"--rows", "+"}, "--rows: '+' is not a valid number"},
        {{"--rows", " 7"}, "--rows: ' 7' is not a valid number"},
        {{"--rows", "-5"}, "--rows: '-5' is not a valid number"},
        {{"--rows", "--stereo"}, "--rows: '--stereo' is not a valid number"},
        {{"--rows"}, "--rows needs a value"},
        {{"--digits", "4294967295"}, ""},
        {{"--digits", "4294967296"}, "--digits: '4294967296' is not a valid number"},
        {{"--step", "nan"}, ""},
        {{"--step", "INF"}, ""},
        {{"--step", "1e400"}, ""},
        {{"--frame", "1e-400"}, ""},
        {{"--step", "+.5e-3"}, ""},
        {{"--step", "1e"}, "--step: '1e' is not a valid number"},
        {{"--step", "."}, "--step: '.' is not a valid number"},
        {{"--step", "0x10"}, "--step: '0x10' is not a valid number"},
        {{"--frame", "nan(1)"}, "--frame: 'nan(1)' is not a valid number"},
        {{"--frame", "1 "}, "--frame: '1 ' is not a valid number"},
    };
    for (const auto& c : cases) {
        const Result<CliArgs> r = scan(c.args);
        EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.args[0] << " " << c.args.back();
    }
    EXPECT_TRUE(std::isinf(scan({"--step", "1e400"})->settings.step_hz));
    EXPECT_EQ(scan({"--frame", "1e-400"})->settings.frame_secs, 0.0);
}

TEST(RunCommandLine, HelpAndErrorsInTheirOrder) {
    for (const char* help : {"help", "-h", "--help"}) {
        const testing::CliRun r = run_cli({help, "--digits", "x", "--bogus"});
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.out, kUsageText);
    }
    EXPECT_EQ(kUsageText.size(), 1055u);
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no command"},
        {{"HELP"}, "unknown command 'HELP'; try chirpex help"},
        {{""}, "unknown command ''; try chirpex help"},
        {{"lut", "--help"}, "unknown option --help"},
        {{"lut", "-"}, "unknown option -"},
        {{"lut", "--text=x"}, "unknown option --text=x"},
        {{"nope", "--digits", "x"}, "--digits: 'x' is not a valid number"},
        {{"nope", "--as", "number"}, "--as: unknown kind 'number'"},
        {{"lut", "--lut", " Sequentially"}, "--lut: unknown mode ' Sequentially'"},
        {{"lut", "--digits", "9"}, "digits must be between 2 and 6"},
        {{"lut", "--step", "nan"}, "Hz per step must be between 0.001 and 1000"},
        {{"lut", "--step", "1e400"}, "Hz per step must be between 0.001 and 1000"},
        {{"lut", "--frame", "-0"}, "frame length must be positive"},
        {{"lut", "--frame", "1e-400"}, "frame length must be positive"},
        {{"encode", "--rows", "x"}, "--rows: 'x' is not a valid number"},
    };
    for (const auto& c : cases) {
        const testing::CliRun r = run_cli(c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace chirpex
