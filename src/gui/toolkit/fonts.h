// SPDX-License-Identifier: GPL-2.0-or-later
// The default font set, built into the program: DejaVu Sans and DejaVu Sans Mono.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace chirpex::ui {

// First and last code point of one run of characters that every font is baked with.
struct GlyphRange {
    std::uint32_t first;
    std::uint32_t last;
};

// Latin (with its extensions), Greek, Cyrillic, general punctuation, currency signs, arrows, and
// U+FFFD, which stands for undecodable bytes in decoded text.
inline constexpr std::array<GlyphRange, 7> glyph_ranges = {{
    {0x0020, 0x024F},
    {0x0370, 0x03FF},
    {0x0400, 0x04FF},
    {0x2000, 0x206F},
    {0x20A0, 0x20BF},
    {0x2190, 0x21FF},
    {0xFFFD, 0xFFFD},
}};

std::span<const std::uint8_t> dejavu_sans_ttf();
std::span<const std::uint8_t> dejavu_sans_mono_ttf();

}  // namespace chirpex::ui
