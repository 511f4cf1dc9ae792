#include <algorithm>

#include "codec/plan.h"
#include "commands.h"

namespace chirpex {

namespace {

void append_padded(std::string& out, std::uint64_t value, std::size_t width, int base) {
    std::string digits;
    do {
        digits += static_cast<char>('0' + value % static_cast<std::uint64_t>(base));
        value /= static_cast<std::uint64_t>(base);
    } while (value != 0);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out.append(digits.rbegin(), digits.rend());
}

}  // namespace

Status lut_command(const CliArgs& args, Console& console) {
    Result<FramePlan> plan = plan_for_settings(args.settings);
    if (!plan) return std::move(plan).take_error();
    const LookupTable& table = plan->table;
    const std::uint64_t d = table.entries.size();
    const std::size_t payload_width = args.settings.digits - 1;

    std::string& out = console.out;
    out += lut_mode_name(table.mode);
    out += " LUT: " + std::to_string(table.chunk_bits) + " bit chunks -> payloads 0.." +
           std::to_string(table.payload_count - 1) + " (" + std::to_string(d) + " entries)\n";
    const auto row = [&](std::uint64_t i) {
        append_padded(out, i, table.chunk_bits, 2);
        out += " -> ";
        append_padded(out, payload_for_chunk(table, static_cast<std::uint32_t>(i)), payload_width,
                      10);
        out += '\n';
    };
    // rows < d / 2 rather than 2 * rows < d, which would wrap for huge row counts.
    if (args.rows < (d + 1) / 2) {
        for (std::uint64_t i = 0; i < args.rows; ++i) row(i);
        out += "...\n";
        for (std::uint64_t i = d - std::min<std::uint64_t>(args.rows, 3); i < d; ++i) row(i);
    } else {
        for (std::uint64_t i = 0; i < d; ++i) row(i);
    }
    return {};
}

}  // namespace chirpex
