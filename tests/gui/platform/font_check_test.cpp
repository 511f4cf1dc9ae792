// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/platform/font_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "codec/file_io.h"
#include "gui/font_fixtures.h"

namespace chirpex {
namespace {

// The relative part that every joined path in the table ends with.
const std::string rel = "Microsoft/Windows/Fonts/CorvantisSans-Roman.ttf";

struct JoinCase {
    const char* base;
    char separator;
    std::string expected;
};

// A separator is added only when the base is non-empty and does not already end in one. Where the
// separator is a backslash, a trailing slash also counts as one, so no backslash is added after
// it.
TEST(UserFontPath, JoinsWithThePlatformSeparator) {
    const JoinCase cases[] = {
        {R"(C:\Users\ana\AppData\Local)", '\\', R"(C:\Users\ana\AppData\Local\)" + rel},
        {R"(C:\Users\ana\AppData\Local\)", '\\', R"(C:\Users\ana\AppData\Local\)" + rel},
        {"C:/Users/ana/AppData/Local/", '\\', "C:/Users/ana/AppData/Local/" + rel},
        {"", '\\', rel},
        {"/home/ana/.local/share", '/', "/home/ana/.local/share/" + rel},
        {"/home/ana/", '/', "/home/ana/" + rel},
        {"", '/', rel},
        // A backslash is an ordinary name character where the separator is a slash.
        {R"(/home/ana\)", '/', R"(/home/ana\/)" + rel},
    };
    for (const JoinCase& c : cases) {
        EXPECT_EQ(user_font_path(c.base, c.separator), c.expected)
            << "base '" << c.base << "' separator " << c.separator;
    }
}

// Reads an installed font by name. An empty result fails the test but is still returned, so the
// check that follows sees no font.
ByteList dejavu(const char* name) {
    ByteList bytes = test::installed_font(name);
    EXPECT_FALSE(bytes.empty()) << name << ": fonts-dejavu-core is installed by install-deps.sh";
    return bytes;
}

// Reads four bytes as a big-endian unsigned 32-bit value, the byte order used in font file
// headers.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The font with every byte of one table replaced by `value`.
ByteList with_table_filled(ByteList font, const char* tag, std::uint8_t value) {
    // The table count is the big-endian 16-bit number at offset 4. Table records start at offset
    // 12 and take 16 bytes each.
    const unsigned tables = unsigned{font[4]} << 8 | font[5];
    for (unsigned i = 0; i < tables; ++i) {
        const std::uint8_t* entry = &font[12 + 16 * i];
        // A record holds a four-byte tag, then checksum, offset and length; the offset at +8 and
        // the length at +12 give the bytes to overwrite.
        if (std::memcmp(entry, tag, 4) != 0) continue;
        std::memset(&font[be32(entry + 8)], value, be32(entry + 12));
        return font;
    }
    // If no table has this tag, the test fails and the font comes back unchanged.
    ADD_FAILURE() << "no table " << tag;
    return font;
}

TEST(FontCheck, AcceptsOutlineFontsWithTheWindowsCharacters) {
    EXPECT_TRUE(freetype_accepts_font(dejavu("DejaVuSans.ttf")));
    EXPECT_TRUE(freetype_accepts_font(dejavu("DejaVuSansMono.ttf")));
    // A square font without flaws is accepted as well as the installed fonts.
    EXPECT_TRUE(freetype_accepts_font(test::square_font()));
    // Why the first bake still happens in a child process: this one crashes the rasteriser.
    EXPECT_TRUE(freetype_accepts_font(test::square_font(test::FontFlaw::GlyphOutsideFile)));
}

TEST(FontCheck, RefusesWhatIsNoUsableFont) {
    const ByteList font = dejavu("DejaVuSans.ttf");
    ByteList noise(4096);
    // The fixed seed makes the noise the same on every run.
    std::mt19937 random(7);
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
    // A bitmap font FreeType reads well, but not the TrueType outlines the window bakes.
    const std::string bdf =
        "STARTFONT 2.1\nFONT tiny\nSIZE 8 75 75\nFONTBOUNDINGBOX 1 1 0 0\nCHARS 1\n"
        "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 1 0\nBBX 1 1 0 0\nBITMAP\n80\n"
        "ENDCHAR\nENDFONT\n";
    struct Case {
        const char* what;
        ByteList bytes;
    };
    // The cases cover empty input, noise, truncated copies of a real font, a font that is not
    // TrueType, tables overwritten in place, and fonts with missing metrics or advances.
    const Case cases[] = {
        {"empty", {}},
        {"random bytes", noise},
        {"table directory only", ByteList(font.begin(), font.begin() + 1000)},
        {"first half", ByteList(font.begin(), font.begin() + font.size() / 2)},
        {"bitmap font", ByteList(bdf.begin(), bdf.end())},
        {"outlines overwritten", with_table_filled(font, "glyf", 0xFF)},
        {"letters drawn as nothing", with_table_filled(font, "glyf", 0x00)},
        {"glyph offsets overwritten", with_table_filled(font, "loca", 0xFF)},
        {"head table blanked", with_table_filled(font, "head", 0x00)},
        {"no character map", with_table_filled(test::square_font(), "cmap", 0x00)},
        {"no horizontal metrics", test::square_font(test::FontFlaw::NoHorizontalMetrics)},
        {"every advance zero", with_table_filled(test::square_font(), "hmtx", 0x00)},
    };
    // Every case must be refused.
    for (const Case& c : cases) EXPECT_FALSE(freetype_accepts_font(c.bytes)) << c.what;
}

}  // namespace
}  // namespace chirpex
