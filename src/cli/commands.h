// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: help, the option scan and the dispatch to the commands.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "codec/result.h"
#include "console.h"

namespace chirpex {

inline constexpr std::string_view kUsageText =
    "chirpex: binary to audio and back, through a lookup table\n"
    "\n"
    "usage:\n"
    "  chirpex                          open the window\n"
    "  chirpex encode INPUT -o out.wav  write a WAV\n"
    "  chirpex decode in.wav            read a WAV back\n"
    "  chirpex lut                      print the lookup table\n"
    "\n"
    "encode INPUT is one of:\n"
    "  --text STRING    UTF-8 text\n"
    "  --int DIGITS     a decimal integer, sent as binary(n)\n"
    "  --bits 0101...   a raw bit string\n"
    "  --file PATH      the bytes of a file\n"
    "\n"
    "decode options:\n"
    "  --as text|int|bits|file   how to show the result (default: what the WAV says)\n"
    "  -o PATH                   write the decoded bytes to a file\n"
    "\n"
    "settings, for every command (a WAV made by chirpex carries its own):\n"
    "  --digits N     digits per frequency, 2 to 6 (default 5, range 00000-99999)\n"
    "  --step HZ      Hz per frequency step (default 1)\n"
    "  --frame SECS   frame length in seconds (default 1)\n"
    "  --lut MODE     sequential or spread (default sequential)\n"
    "  --stereo       two channels of ten tones, left channel first\n"
    "  --rows N       rows to print for the lut command (default 12)\n";

// `args` are the arguments after the program path, the command first.
Status run_command_line(const std::vector<std::string>& args, Console& console);

Status lut_command(const CliArgs& args, Console& console);
Status encode_command(const CliArgs& args, Console& console);
Status decode_command(const CliArgs& args, Console& console);

// The names that print kUsageText instead of running a command.
inline constexpr std::array<std::string_view, 3> kHelpNames = {"help", "-h", "--help"};

struct CommandSpec {
    std::string_view name;
    Status (*run)(const CliArgs& args, Console& console);
};

// Every command, each run once its options have been scanned.
inline constexpr std::array kCommands = {
    CommandSpec{"lut", lut_command},
    CommandSpec{"encode", encode_command},
    CommandSpec{"decode", decode_command},
};

bool is_help_name(std::string_view name);
// The entry of kCommands named `name`, or null.
const CommandSpec* find_command(std::string_view name);

// "{failure} ({count} raw bits decoded)"
std::string with_raw_bit_count(const std::string& failure, std::uint64_t raw_bits);

}  // namespace chirpex
