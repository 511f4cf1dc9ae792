// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>

#include "codec/plan.h"
#include "commands.h"

namespace chirpex {

Status lut_command(const CliArgs& args, Console& console) {
    Result<FramePlan> plan = plan_for_settings(args.settings);
    if (!plan) return std::move(plan).take_error();
    const LookupTable& table = plan->table;
    // d counts the table's entries; the row indices below run up to d - 1 and are cast to 32-bit
    // chunks.
    const std::uint64_t d = table.entries.size();

    std::string& out = console.out;
    out += lut_mode_name(table.mode);
    out += " LUT: " + std::to_string(table.chunk_bits) + " bit chunks -> payloads 0.." +
           std::to_string(table.payload_count - 1) + " (" + std::to_string(d) + " entries)\n";
    const auto row = [&](std::uint64_t i) {
        const auto chunk = static_cast<std::uint32_t>(i);
        out += format_chunk(*plan, chunk);
        out += " -> ";
        out += format_payload(*plan, payload_for_chunk(table, chunk));
        out += '\n';
    };
    // rows < d / 2 rather than 2 * rows < d, which would wrap for huge row counts.
    if (args.rows < (d + 1) / 2) {
        for (std::uint64_t i = 0; i < args.rows; ++i) row(i);
        out += "...\n";
        // The tail shows at most three rows and never more than rows, so rows 1 ends with only the
        // last entry.
        for (std::uint64_t i = d - std::min<std::uint64_t>(args.rows, 3); i < d; ++i) row(i);
    } else {
        for (std::uint64_t i = 0; i < d; ++i) row(i);
    }
    return {};
}

}  // namespace chirpex
