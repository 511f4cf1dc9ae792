// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in font files: DejaVu Sans and DejaVu Sans Mono.
#include <cstdint>
#include <span>

#include "gui/toolkit/fonts.h"

#ifndef CHIRPEX_FONT_SANS
#error "the build passes CHIRPEX_FONT_SANS and CHIRPEX_FONT_MONO, the paths of the font files"
#endif

// The section the font files go into, and the way back to the code's, as the object format
// that the compiler makes names them. COFF calls read-only data .rdata and has no .previous to
// return to the section before. Another format needs its own names here.
#if defined(__ELF__)
#define CHIRPEX_FONT_SECTION ".section .rodata\n"
#define CHIRPEX_FONT_SECTION_END ".previous\n"
#elif defined(_WIN32)
#define CHIRPEX_FONT_SECTION ".section .rdata,\"dr\"\n"
#define CHIRPEX_FONT_SECTION_END ".text\n"
#else
#error "no section for the built-in fonts in this object format"
#endif

// The font files go into the object as they are; the build names them.
__asm__(CHIRPEX_FONT_SECTION
        ".balign 16\n"
        "chirpex_font_sans_begin:\n"
        ".incbin \"" CHIRPEX_FONT_SANS
        "\"\n"
        "chirpex_font_sans_end:\n"
        ".balign 16\n"
        "chirpex_font_mono_begin:\n"
        ".incbin \"" CHIRPEX_FONT_MONO
        "\"\n"
        "chirpex_font_mono_end:\n" CHIRPEX_FONT_SECTION_END);

extern "C" {
extern const std::uint8_t chirpex_font_sans_begin[];
extern const std::uint8_t chirpex_font_sans_end[];
extern const std::uint8_t chirpex_font_mono_begin[];
extern const std::uint8_t chirpex_font_mono_end[];
}

namespace chirpex::ui {

std::span<const std::uint8_t> dejavu_sans_ttf() {
    return {chirpex_font_sans_begin, chirpex_font_sans_end};
}

std::span<const std::uint8_t> dejavu_sans_mono_ttf() {
    return {chirpex_font_mono_begin, chirpex_font_mono_end};
}

}  // namespace chirpex::ui
