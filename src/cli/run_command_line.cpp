#include "commands.h"

namespace chirpex {

Status run_command_line(const std::vector<std::string>& args, Console& console) {
    if (args.empty()) return Error{"no command"};
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
        console.out += kUsageText;
        return {};
    }
    Result<CliArgs> parsed = scan_options(args);
    if (!parsed) return std::move(parsed).take_error();
    if (command == "lut") return lut_command(*parsed, console);
    if (command == "encode") return encode_command(*parsed, console);
    if (command == "decode") return decode_command(*parsed, console);
    return Error{"unknown command '" + command + "'; try chirpex help"};
}

}  // namespace chirpex
