// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>

#include "commands.h"

namespace chirpex {

bool is_help_name(std::string_view name) {
    return std::find(kHelpNames.begin(), kHelpNames.end(), name) != kHelpNames.end();
}

// The first entry with this name wins; null when none matches.
const CommandSpec* find_command(std::string_view name) {
    for (const CommandSpec& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

Status run_command_line(const std::vector<std::string>& args, Console& console) {
    if (args.empty()) return Error{"no command"};
    const std::string& command = args[0];
    // Help is answered before options are scanned, so it prints usage even when the other
    // arguments would not parse.
    if (is_help_name(command)) {
        console.out += kUsageText;
        return {};
    }
    // Option errors come first, so a misspelt command with a bad option reports the option.
    Result<CliArgs> parsed = scan_options(args);
    if (!parsed) return std::move(parsed).take_error();
    if (const CommandSpec* known = find_command(command)) return known->run(*parsed, console);
    return Error{"unknown command '" + command + "'; try chirpex help"};
}

}  // namespace chirpex
