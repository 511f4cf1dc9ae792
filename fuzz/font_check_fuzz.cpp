// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes into the check a user's font file passes before the font atlas sees it. It
// must never crash, and its answer must depend on the bytes alone.
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "gui/platform/font_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const bool accepted = chirpex::freetype_accepts_font(bytes);
    check(chirpex::freetype_accepts_font(bytes) == accepted, "the same bytes, the same answer");
    if (size == 0) check(!accepted, "nothing is no font");
    return 0;
}
