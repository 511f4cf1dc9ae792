#include "args.h"

#include <limits>

#include "codec/text.h"

namespace chirpex {

Result<std::string> option_value(const std::vector<std::string>& args, std::size_t& pos,
                                 const std::string& option) {
    if (pos + 1 >= args.size()) return Error{option + " needs a value"};
    ++pos;
    return args[pos];
}

namespace {

Error not_a_number(const std::string& option, const std::string& value) {
    return Error{option + ": '" + value + "' is not a valid number"};
}

}  // namespace

Result<CliArgs> scan_options(const std::vector<std::string>& args) {
    CliArgs parsed;
    for (std::size_t pos = 1; pos < args.size(); ++pos) {
        const std::string& arg = args[pos];
        std::optional<std::string>* text_field = nullptr;
        if (arg == "-o" || arg == "--out") {
            text_field = &parsed.out;
        } else if (arg == "--text") {
            text_field = &parsed.text;
        } else if (arg == "--int") {
            text_field = &parsed.integer;
        } else if (arg == "--bits") {
            text_field = &parsed.bits;
        } else if (arg == "--file") {
            text_field = &parsed.file;
        } else if (arg == "--stereo") {
            parsed.settings.stereo = true;
            continue;
        } else if (arg != "--as" && arg != "--lut" && arg != "--step" && arg != "--frame" &&
                   arg != "--digits" && arg != "--rows") {
            if (!arg.empty() && arg[0] == '-') return Error{"unknown option " + arg};
            parsed.positional = arg;
            continue;
        }

        Result<std::string> value = option_value(args, pos, arg);
        if (!value) return std::move(value).take_error();
        const std::string& v = *value;
        if (text_field != nullptr) {
            *text_field = v;
        } else if (arg == "--as") {
            parsed.as_kind = parse_kind(v);
            if (!parsed.as_kind) return Error{"--as: unknown kind '" + v + "'"};
        } else if (arg == "--lut") {
            const std::optional<LutMode> mode = parse_lut_mode(v);
            if (!mode) return Error{"--lut: unknown mode '" + v + "'"};
            parsed.settings.lut = *mode;
        } else if (arg == "--step" || arg == "--frame") {
            const std::optional<double> number = parse_f64(v);
            if (!number) return not_a_number(arg, v);
            (arg == "--step" ? parsed.settings.step_hz : parsed.settings.frame_secs) = *number;
        } else if (arg == "--digits") {
            const std::optional<std::uint64_t> number =
                parse_unsigned(v, std::numeric_limits<std::uint32_t>::max());
            if (!number) return not_a_number(arg, v);
            parsed.settings.digits = static_cast<std::uint32_t>(*number);
        } else {  // --rows
            const std::optional<std::uint64_t> number =
                parse_unsigned(v, std::numeric_limits<std::uint64_t>::max());
            if (!number) return not_a_number(arg, v);
            parsed.rows = *number;
        }
    }
    return parsed;
}

}  // namespace chirpex
