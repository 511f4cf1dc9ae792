// SPDX-License-Identifier: GPL-2.0-or-later
// Small TrueType fonts made on the spot: every printable ASCII character drawn as one square,
// optionally with a flaw that FreeType shrugs off and the font atlas's rasteriser does not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/bits.h"
#include "codec/file_io.h"

namespace chirpex::test {

enum class FontFlaw {
    None,
    // '!' points at a glyph 256 MB past the end of the file: FreeType sees an empty glyph, the
    // rasteriser reads there.
    GlyphOutsideFile,
    // hhea.numberOfHMetrics is 0: FreeType loads every glyph with no advance, and every label
    // would be drawn with its glyphs piled on one another.
    NoHorizontalMetrics,
    // The square has all its points in one place: FreeType sees a contour, the bake draws nothing.
    Inkless,
};

class FontWriter {
  public:
    void u16(unsigned v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    ByteList bytes;
};

inline ByteList square_font(FontFlaw flaw = FontFlaw::None) {
    // Glyph 0 is empty and 1 the square; with the flaw, 2 runs from the square's end to 3, the
    // glyph far outside.
    const bool flawed = flaw == FontFlaw::GlyphOutsideFile;
    const unsigned glyph_count = flawed ? 4 : 2;
    FontWriter glyf;
    glyf.u16(1);  // one contour
    for (unsigned v : {100, 0, 500, 700}) glyf.u16(v);
    glyf.u16(3);                                          // its last point
    glyf.u16(0);                                          // no instructions
    for (int i = 0; i < 4; ++i) glyf.bytes.push_back(1);  // on the curve, 16-bit deltas
    const bool inkless = flaw == FontFlaw::Inkless;
    for (unsigned v : {100u, 0u, inkless ? 0u : 400u, 0u}) glyf.u16(v);
    for (unsigned v : {0u, inkless ? 0u : 700u, 0u, inkless ? 0u : 0x10000u - 700}) glyf.u16(v);

    FontWriter loca;  // long offsets
    loca.u32(0);
    loca.u32(0);
    loca.u32(static_cast<std::uint32_t>(glyf.bytes.size()));
    if (flawed) {
        loca.u32(0x10000000);
        loca.u32(0x10000100);
    }

    FontWriter head;
    head.u32(0x10000);
    head.u32(0x10000);
    head.u32(0);
    head.u32(0x5F0F3CF5);
    head.u16(0);
    head.u16(1000);  // units per em
    head.zeros(16);
    for (unsigned v : {100, 0, 500, 700}) head.u16(v);
    for (unsigned v : {0, 8, 2, 1, 0}) head.u16(v);  // long loca

    FontWriter hhea;
    hhea.u32(0x10000);
    for (unsigned v : {800, 0x10000 - 200, 0, 600, 0, 0, 500, 1, 0, 0, 0, 0, 0, 0, 0}) hhea.u16(v);
    hhea.u16(flaw == FontFlaw::NoHorizontalMetrics ? 0 : glyph_count);

    FontWriter maxp;
    maxp.u32(0x10000);
    maxp.u16(glyph_count);
    for (unsigned v : {4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}) maxp.u16(v);

    FontWriter hmtx;
    for (unsigned g = 0; g < glyph_count; ++g) {
        hmtx.u16(600);
        hmtx.u16(100);
    }

    // Format 4: 0x20 to 0x7E through a glyph array, then the closing segment.
    FontWriter map;
    const unsigned length = 16 + 2 * 4 + 2 * 95;
    for (unsigned v :
         {4u, length, 0u, 4u, 4u, 1u, 0u, 0x7Eu, 0xFFFFu, 0u, 0x20u, 0xFFFFu, 0u, 1u, 4u, 0u}) {
        map.u16(v);
    }
    for (unsigned c = 0x20; c <= 0x7E; ++c) {
        map.u16(c == '!' && flawed ? 3 : 1);
    }
    FontWriter cmap;
    for (unsigned v : {0, 1, 3, 1}) cmap.u16(v);
    cmap.u32(12);
    cmap.bytes.insert(cmap.bytes.end(), map.bytes.begin(), map.bytes.end());

    const std::pair<const char*, const ByteList*> tables[] = {
        {"cmap", &cmap.bytes}, {"glyf", &glyf.bytes}, {"head", &head.bytes}, {"hhea", &hhea.bytes},
        {"hmtx", &hmtx.bytes}, {"loca", &loca.bytes}, {"maxp", &maxp.bytes},
    };
    FontWriter font;
    font.u32(0x10000);
    for (unsigned v : {7, 64, 2, 7 * 16 - 64}) font.u16(v);
    std::uint32_t offset = 12 + 16 * 7;
    ByteList body;
    for (const auto& [tag, data] : tables) {
        font.bytes.insert(font.bytes.end(), tag, tag + 4);
        font.u32(0);  // nobody checks the checksums
        font.u32(offset + static_cast<std::uint32_t>(body.size()));
        font.u32(static_cast<std::uint32_t>(data->size()));
        body.insert(body.end(), data->begin(), data->end());
        body.resize((body.size() + 3) / 4 * 4);
    }
    font.bytes.insert(font.bytes.end(), body.begin(), body.end());
    return font.bytes;
}

inline ByteList installed_font(const std::string& name) {
    Result<ByteList> bytes = read_whole_file("/usr/share/fonts/truetype/dejavu/" + name);
    return bytes.ok() ? std::move(bytes).value() : ByteList{};
}

}  // namespace chirpex::test
