// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary text into the settings header reader. A plan it accepts must pass its own checks
// again and must read back unchanged from the header written for it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "codec/header.h"
#include "codec/plan.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chirpex;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<ParsedHeader> parsed = parse_header(text);
    if (!parsed) {
        check(!parsed.error().empty(), "a failure has a message");
        return 0;
    }
    const FramePlan& plan = parsed->plan;
    const Result<FramePlan> again = plan_with(plan.settings, plan.sr, plan.n, plan.m);
    check(again.ok(), "plan_with accepts the plan again");
    check(*again == plan, "plan_with rebuilds the same plan");

    const LookupTable& table = plan.table;
    check(table.entries.size() == std::uint64_t{1} << table.chunk_bits, "2^c entries");
    check(table.entries.size() <= table.payload_count &&
              2 * table.entries.size() > table.payload_count,
          "c is the floor of log2 of the payload count");
    for (const std::uint32_t payload : table.entries)
        check(payload < table.payload_count, "payloads in range");

    const Result<ParsedHeader> round = parse_header(header_text(plan, parsed->kind));
    check(round.ok(), "a written header reads");
    check(round->plan == plan, "the plan survives its header");
    check(round->kind == parsed->kind, "the kind survives its header");
    return 0;
}
