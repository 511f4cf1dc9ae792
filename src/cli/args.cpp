// SPDX-License-Identifier: GPL-2.0-or-later
#include "args.h"

#include <limits>

#include "codec/text.h"

namespace chirpex {

Result<std::string> option_value(const std::vector<std::string>& args, std::size_t& pos,
                                 const std::string& option) {
    // The option is the last argument when pos + 1 reaches the size, e.g. {"decode", "-o"} with
    // pos 1 gives 2 >= 2; pos is then left unchanged.
    if (pos + 1 >= args.size()) return Error{option + " needs a value"};
    // Leaving pos on the value lets the scan's own ++pos step past it, so the value is never read
    // as an option; a value such as "--text" is taken as it is.
    ++pos;
    return args[pos];
}

namespace {

// The message quotes the option as typed and the raw value, e.g. "--rows: 'x' is not a valid
// number".
Error not_a_number(const std::string& option, const std::string& value) {
    return Error{option + ": '" + value + "' is not a valid number"};
}

}  // namespace

const OptionSpec* find_option(std::string_view name) {
    // Names must match exactly, so "--out=a.wav" is not found and, since it starts with '-', the
    // scan refuses it.
    for (const OptionSpec& option : kOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

Result<CliArgs> scan_options(const std::vector<std::string>& args) {
    return scan_options(args, NumberReaders{parse_f64, parse_unsigned});
}

Result<CliArgs> scan_options(const std::vector<std::string>& args, const NumberReaders& readers) {
    CliArgs parsed;
    // pos starts at 1 to skip the command in args[0].
    for (std::size_t pos = 1; pos < args.size(); ++pos) {
        const std::string& arg = args[pos];
        const OptionSpec* option = find_option(arg);
        if (option == nullptr) {
            // Any other argument, an empty one included, is positional; a later one replaces an
            // earlier one, so only the last is kept.
            if (!arg.empty() && arg[0] == '-') return Error{"unknown option " + arg};
            parsed.positional = arg;
            continue;
        }
        // The one option without a value.
        if (option->field == OptionField::Stereo) {
            parsed.settings.stereo = true;
            continue;
        }

        Result<std::string> value = option_value(args, pos, arg);
        // A value missing at the end ends the whole scan with option_value's error.
        if (!value) return std::move(value).take_error();
        const std::string& v = *value;
        switch (option->field) {
            case OptionField::Out:
                parsed.out = v;
                break;
            case OptionField::Text:
                parsed.text = v;
                break;
            case OptionField::Integer:
                parsed.integer = v;
                break;
            case OptionField::Bits:
                parsed.bits = v;
                break;
            case OptionField::File:
                parsed.file = v;
                break;
            case OptionField::As:
                parsed.as_kind = parse_kind(v);
                if (!parsed.as_kind) return Error{"--as: unknown kind '" + v + "'"};
                break;
            case OptionField::Lut: {
                const std::optional<LutMode> mode = parse_lut_mode(v);
                if (!mode) return Error{"--lut: unknown mode '" + v + "'"};
                parsed.settings.lut = *mode;
                break;
            }
            case OptionField::Step:
            case OptionField::Frame: {
                const std::optional<double> number = readers.decimal(v);
                // No range is checked here; any number the decimal reader accepts is stored.
                if (!number) return not_a_number(arg, v);
                (option->field == OptionField::Step ? parsed.settings.step_hz
                                                    : parsed.settings.frame_secs) = *number;
                break;
            }
            case OptionField::Digits: {
                // Capping the count at the 32-bit maximum is what keeps the cast below from
                // dropping bits.
                const std::optional<std::uint64_t> number =
                    readers.count(v, std::numeric_limits<std::uint32_t>::max());
                if (!number) return not_a_number(arg, v);
                parsed.settings.digits = static_cast<std::uint32_t>(*number);
                break;
            }
            case OptionField::Rows: {
                const std::optional<std::uint64_t> number =
                    readers.count(v, std::numeric_limits<std::uint64_t>::max());
                if (!number) return not_a_number(arg, v);
                parsed.rows = *number;
                break;
            }
            case OptionField::Stereo:
                // --stereo continues before its value would be read, so this case is never
                // reached; it keeps every enumerator in the switch.
                break;  // taken above
        }
    }
    // Options not given keep the CliArgs defaults, e.g. rows stays 12.
    return parsed;
}

}  // namespace chirpex
