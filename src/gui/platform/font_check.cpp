// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/platform/font_check.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <vector>

#include "gui/toolkit/fonts.h"
#include "gui/toolkit/toolkit.h"

namespace chirpex {

namespace {

constexpr auto largest_baked_size = static_cast<FT_UInt>(
    *std::max_element(ui::baked_text_sizes.begin(), ui::baked_text_sizes.end()));
static_assert(largest_baked_size == 26);
// The labels are ASCII: a font without every printable ASCII letter cannot stand first.
constexpr FT_ULong first_required = 0x20;
constexpr FT_ULong last_required = 0x7E;

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

bool loads_glyph(FT_Face face, FT_ULong code, bool required) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) return !required;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    // A required character without an advance would pile the next one onto it (a font without
    // horizontal metrics loads every glyph that way).
    if (required && face->glyph->advance.x <= 0) return false;
    // Letters and digits drawn as nothing would leave every label blank.
    const bool visible = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                         (code >= 'a' && code <= 'z');
    return !visible || face->glyph->outline.n_contours > 0;
}

}  // namespace

std::string user_font_path(std::string_view base, char separator) {
    std::string path(base);
    if (!path.empty() && path.back() != separator && path.back() != '/') path += separator;
    path += user_font_relative_path;
    return path;
}

bool freetype_accepts_font(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library) != 0) return false;
    const std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(raw_library);
    FT_Face raw_face = nullptr;
    if (FT_New_Memory_Face(library.get(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                           &raw_face) != 0) {
        return false;
    }
    const std::unique_ptr<FT_FaceRec_, FaceCloser> face(raw_face);
    // The atlas reads TrueType and OpenType outlines only.
    if (!FT_IS_SFNT(face.get()) || !FT_IS_SCALABLE(face.get())) return false;
    if (FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0) return false;
    // At the largest size the toolkit bakes (26, the title): the glyphs are loaded where their
    // bitmaps are largest, so that a font whose outlines fail only when scaled up cannot pass.
    if (FT_Set_Pixel_Sizes(face.get(), 0, largest_baked_size) != 0) return false;
    for (const auto& [first, last] : ui::glyph_ranges) {
        for (FT_ULong code = first; code <= last; ++code) {
            const bool required = code >= first_required && code <= last_required;
            if (!loads_glyph(face.get(), code, required)) return false;
        }
    }
    return true;
}

}  // namespace chirpex
