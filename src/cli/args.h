// The parsed command line, handed to each command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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
};

// Moves `pos` to the next argument and returns it, whatever it holds.
Result<std::string> option_value(const std::vector<std::string>& args, std::size_t& pos,
                                 const std::string& option);

// Scans every argument after the command, left to right; the first failure ends the scan.
Result<CliArgs> scan_options(const std::vector<std::string>& args);

}  // namespace chirpex
