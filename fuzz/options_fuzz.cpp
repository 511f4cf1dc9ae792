// SPDX-License-Identifier: GPL-2.0-or-later
// NUL-separated arguments, the command first, into the option scan; the result must match the
// same scan with number readers built on the C library's. The lut command is run too when its
// listing stays short, and help and unknown commands are checked; encode and decode are never
// run, as they touch files.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "codec/plan.h"
#include "codec/text.h"
#include "fuzz_check.h"

namespace {

using namespace chirpex;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<std::uint64_t> reference_unsigned(std::string_view v, std::uint64_t max) {
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty() || !std::all_of(v.begin(), v.end(), is_digit)) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec != std::errc() || end != v.data() + v.size() || value > max) return std::nullopt;
    return value;
}

bool decimal_syntax(std::string_view v) {
    std::size_t i = 0;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    std::string word(v.substr(i));
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (word == "inf" || word == "infinity" || word == "nan") return true;
    std::size_t digits = 0;
    for (; i < v.size() && is_digit(v[i]); ++i) ++digits;
    if (i < v.size() && v[i] == '.') {
        for (++i; i < v.size() && is_digit(v[i]); ++i) ++digits;
    }
    if (digits == 0) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
        if (i == v.size() || !is_digit(v[i])) return false;
        while (i < v.size() && is_digit(v[i])) ++i;
    }
    return i == v.size();
}

// strtod rounds to nearest, overflow to infinity and underflow to zero or a subnormal.
std::optional<double> reference_f64(const std::string& v) {
    if (!decimal_syntax(v)) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(v.c_str(), &end);
    check(end == v.c_str() + v.size(), "strtod reads the whole number");
    return value;
}

bool same_number(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The parsed arguments' own comparison, but for the two numbers that may be not a number or a
// negative zero, which are compared by their bits first.
bool same_args(CliArgs a, CliArgs b) {
    if (!same_number(a.settings.step_hz, b.settings.step_hz) ||
        !same_number(a.settings.frame_secs, b.settings.frame_secs)) {
        return false;
    }
    a.settings.step_hz = b.settings.step_hz = 0;
    a.settings.frame_secs = b.settings.frame_secs = 0;
    return a == b;
}

// The scan itself, the commands and the options come from their one table; only the numbers are
// read by the references above.
Result<CliArgs> reference_scan(const std::vector<std::string>& args) {
    const NumberReaders references{
        [](std::string_view v) { return reference_f64(std::string(v)); },
        [](std::string_view v, std::uint64_t max) { return reference_unsigned(v, max); },
    };
    return scan_options(args, references);
}

void check_number_rules(const std::string& value) {
    const std::optional<double> f = parse_f64(value);
    const std::optional<double> f_expected = reference_f64(value);
    check(f.has_value() == f_expected.has_value(), "float syntax");
    if (f) check(same_number(*f, *f_expected), "nearest float");
    for (const std::uint64_t max : {std::uint64_t{std::numeric_limits<std::uint32_t>::max()},
                                    std::numeric_limits<std::uint64_t>::max()}) {
        check(parse_unsigned(value, max) == reference_unsigned(value, max), "unsigned rules");
    }
}

// Row lines of the lut listing: header, rows, and "..." with the last rows when cut short.
void check_lut_listing(const CliArgs& args, const Console& console) {
    const FramePlan plan = *plan_for_settings(args.settings);
    const std::uint64_t d = plan.table.entries.size();
    const bool cut = 2 * args.rows < d;
    const std::uint64_t rows = cut ? args.rows + std::min<std::uint64_t>(args.rows, 3) : d;
    const std::size_t row_length = plan.table.chunk_bits + 4 + (args.settings.digits - 1) + 1;
    const std::size_t header_end = console.out.find('\n');
    check(header_end != std::string::npos, "a header line");
    check(console.out.starts_with(lut_mode_name(args.settings.lut)), "the header names the mode");
    const std::size_t expected =
        header_end + 1 + rows * row_length + (cut ? std::string_view("...\n").size() : 0);
    check(console.out.size() == expected, "the listing's length");
    check(console.err.empty(), "nothing on standard error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!input.empty()) {
        for (std::size_t start = 0;;) {
            const std::size_t end = input.find('\0', start);
            args.emplace_back(input.substr(start, end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    for (const std::string& arg : args) check_number_rules(arg);

    const Result<CliArgs> scanned = scan_options(args);
    const Result<CliArgs> expected = reference_scan(args);
    check(scanned.ok() == expected.ok(), "the scan succeeds exactly when expected");
    if (!scanned) {
        check(scanned.error() == expected.error(), "the scan's failure message");
    } else {
        check(same_args(*scanned, *expected), "the scanned arguments");
    }

    if (args.empty()) return 0;
    const std::string& command = args[0];
    const bool help = is_help_name(command);
    const bool known = find_command(command) != nullptr;
    if (known && (command != "lut" || !scanned || scanned->rows > 16)) return 0;

    Console console;
    const Status status = run_command_line(args, console);
    if (help) {
        check(status.ok() && console.out == kUsageText && console.err.empty(), "help");
    } else if (!scanned) {
        check(!status.ok() && status.error() == scanned.error(), "a bad option comes first");
    } else if (command != "lut") {
        check(
            !status.ok() && status.error() == "unknown command '" + command + "'; try chirpex help",
            "unknown command");
    } else if (const Result<FramePlan> plan = plan_for_settings(scanned->settings); !plan) {
        check(!status.ok() && status.error() == plan.error(), "lut fails as the plan does");
    } else {
        check(status.ok(), "lut succeeds with a plan");
        check_lut_listing(*scanned, console);
    }
    if (!status.ok()) check(console.out.empty(), "nothing printed before a failure");
    return 0;
}
