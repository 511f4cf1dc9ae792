// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "cli_support.h"
#include "manual_source.h"

namespace chirpex {
namespace {

using testing::run_cli;

// Tests the command-line option scanner on its own terms and against the usage text and the manual
// page; scan puts the command word "lut" in front so that each option list reads as it would after
// a command. option_value takes whatever argument follows an option, and scan_options fills a
// CliArgs in which a repeated option keeps its last value. option_words and manual_item_lines pull
// option names out of the usage text and the man-page source, so the option table can be checked
// against both. The last tests fix the number syntax and the order in which help, option errors,
// unknown commands and range checks are reported.
Result<CliArgs> scan(std::vector<std::string> rest) {
    rest.insert(rest.begin(), "lut");
    return scan_options(rest);
}

// pos points at the option on entry and is left on the value taken, so "--rows" at index 1 leaves
// pos at 2. An option with nothing after it is an error.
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
    // "--text" takes "--stereo" as its value, so stereo stays off.
    EXPECT_EQ(a->text, "--stereo");
    EXPECT_FALSE(a->settings.stereo);
    // The integer is kept as written here, leading space included, while --rows refuses " 7".
    EXPECT_EQ(a->integer, " 42");
    EXPECT_EQ(a->bits, "");
    EXPECT_EQ(a->file, "f");
    EXPECT_EQ(a->as_kind, MessageKind::Bits);
    EXPECT_EQ(a->settings.lut, LutMode::Spread);
    EXPECT_EQ(a->settings.step_hz, 2.5);
    // "-0" scans to negative zero. The check that the length is positive comes later, in
    // run_command_line.
    EXPECT_TRUE(std::signbit(a->settings.frame_secs));
    // Repeated options keep the last value: "--digits" is given as "+006" and then "3", "-o" is
    // overridden by "--out", and the empty second positional replaces "pos1".
    EXPECT_EQ(a->settings.digits, 3u);
    EXPECT_EQ(a->rows, 7u);
    EXPECT_EQ(a->positional, "");
    EXPECT_EQ(a->out, "b.wav");
    EXPECT_TRUE(scan({"--stereo"})->settings.stereo);
    const CliArgs defaults = *scan({});
    EXPECT_EQ(defaults.settings, Settings{});
    EXPECT_EQ(defaults.rows, 12u);
}

// The words of `text` that start with a dash, cut at white space, quotes, commas, brackets and
// bars, as the usage text and the manual's item lines write options.
std::set<std::string, std::less<>> option_words(std::string_view text) {
    std::set<std::string, std::less<>> words;
    std::string word;
    // Keeps a word only when it is longer than one character and starts with a dash, so a lone "-"
    // is dropped and "[-o|--out FILE]" gives "-o" and "--out".
    const auto flush = [&] {
        if (word.size() > 1 && word[0] == '-') words.insert(word);
        word.clear();
    };
    for (const char c : text) {
        if (std::string_view(" \t\n\",[]|").find(c) != std::string_view::npos) {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    return words;
}

// The manual's item lines (the one after each .TP), with its escaped dashes and font changes
// undone.
std::string manual_item_lines(std::string_view manual) {
    std::string items;
    bool item_next = false;
    for (std::size_t start = 0; start < manual.size();) {
        // find gives npos on a last line without a line feed, and min turns that into the end of
        // the text.
        const std::size_t end = std::min(manual.find('\n', start), manual.size());
        const std::string_view line = manual.substr(start, end - start);
        if (item_next) items.append(line).push_back('\n');
        // Only the line right after ".TP" is taken. The item line itself clears the flag unless it
        // is ".TP" too.
        item_next = line == ".TP";
        start = end + 1;
    }
    std::string plain;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items.compare(i, 2, "\\-") == 0) {
            plain += '-';
            ++i;
        } else if (items.compare(i, 2, "\\f") == 0 && i + 2 < items.size()) {
            plain += ' ';
            i += 2;
        } else {
            plain += items[i];
        }
    }
    return plain;
}

// Every option is an item of the manual page, and the usage text shows each: a long form whose
// field the usage shows under another name (--out beside -o) is left out there on purpose.
TEST(OptionsTable, EveryOptionIsInTheUsageTextAndTheManual) {
    const auto usage = option_words(kUsageText);
    const auto manual = option_words(manual_item_lines(testing::kManualSource));
    // Checks that the parse itself worked. Without it, an unfound manual would fail every option
    // below without saying why.
    ASSERT_TRUE(manual.contains("--digits")) << "the manual's items were not found";
    for (const OptionSpec& option : kOptions) {
        SCOPED_TRACE(std::string(option.name));
        EXPECT_TRUE(manual.contains(option.name)) << "not an item of the manual page";
        // An option still counts as shown when a shorter name for the same field appears in the
        // usage text.
        const bool shown_as_another =
            std::any_of(kOptions.begin(), kOptions.end(), [&](const OptionSpec& other) {
                return other.field == option.field && other.name.size() < option.name.size() &&
                       usage.contains(other.name);
            });
        EXPECT_TRUE(usage.contains(option.name) || shown_as_another) << "not in the usage text";
    }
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
    // Only syntax is checked here. Values such as nan or 1e400 scan fine and are refused later by
    // the range checks of run_command_line.
    for (const auto& c : cases) {
        const Result<CliArgs> r = scan(c.args);
        EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.args[0] << " " << c.args.back();
    }
    // An exponent that is too large gives infinity and one that is too small gives zero, not an
    // error.
    EXPECT_TRUE(std::isinf(scan({"--step", "1e400"})->settings.step_hz));
    EXPECT_EQ(scan({"--frame", "1e-400"})->settings.frame_secs, 0.0);
}

TEST(RunCommandLine, HelpAndErrorsInTheirOrder) {
    // The help words are handled before any option is scanned, so the bad "--digits x" and
    // "--bogus" after them go unreported.
    for (const char* help : {"help", "-h", "--help"}) {
        const testing::CliRun r = run_cli({help, "--digits", "x", "--bogus"});
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.out, kUsageText);
    }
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
