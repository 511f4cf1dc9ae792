// SPDX-License-Identifier: GPL-2.0-or-later
// The parsed command line, handed to each command.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/result.h"
#include "codec/settings.h"

namespace chirpex {

struct CliArgs {
    std::optional<std::string> text;
    std::optional<std::string> integer;  // --int
    std::optional<std::string> bits;
    std::optional<std::string> file;
    std::optional<std::string> positional;
    std::optional<std::string> out;
    Settings settings;
    std::uint64_t rows = 12;
    std::optional<MessageKind> as_kind;

    // Field by field, so that a field added here is compared too.
    bool operator==(const CliArgs&) const = default;
};

// The field of CliArgs that an option sets, which also fixes how its value is read.
enum class OptionField : std::uint8_t {
    Out,
    Text,
    Integer,
    Bits,
    File,
    As,
    Lut,
    Step,
    Frame,
    Digits,
    Rows,
    Stereo,
};

// Every option takes the argument after it as its value, but for --stereo.
struct OptionSpec {
    std::string_view name;
    OptionField field;
};

// Every option of every command; an argument that is none of these and starts with - is refused.
inline constexpr std::array kOptions = {
    OptionSpec{"-o", OptionField::Out},          OptionSpec{"--out", OptionField::Out},
    OptionSpec{"--text", OptionField::Text},     OptionSpec{"--int", OptionField::Integer},
    OptionSpec{"--bits", OptionField::Bits},     OptionSpec{"--file", OptionField::File},
    OptionSpec{"--as", OptionField::As},         OptionSpec{"--lut", OptionField::Lut},
    OptionSpec{"--step", OptionField::Step},     OptionSpec{"--frame", OptionField::Frame},
    OptionSpec{"--digits", OptionField::Digits}, OptionSpec{"--rows", OptionField::Rows},
    OptionSpec{"--stereo", OptionField::Stereo},
};

// The entry of kOptions named `name`, or null.
const OptionSpec* find_option(std::string_view name);

// How the scan reads numbers: a 64-bit float, and an unsigned integer of at most `max`.
struct NumberReaders {
    std::optional<double> (*decimal)(std::string_view text);
    std::optional<std::uint64_t> (*count)(std::string_view text, std::uint64_t max);
};

// Moves `pos` to the next argument and returns it, whatever it holds.
Result<std::string> option_value(const std::vector<std::string>& args, std::size_t& pos,
                                 const std::string& option);

// Scans every argument after the command, left to right; the first failure ends the scan.
Result<CliArgs> scan_options(const std::vector<std::string>& args);
// The same scan with other number readers, so that they can be checked against the codec's.
Result<CliArgs> scan_options(const std::vector<std::string>& args, const NumberReaders& readers);

}  // namespace chirpex
