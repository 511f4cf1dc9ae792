// SPDX-License-Identifier: GPL-2.0-or-later
// The default font definitions, and baking fonts into the atlas.
#include "gui/toolkit/fonts.h"

#include <array>
#include <utility>

#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::ui {

namespace {

// The ranges as the atlas takes them: first, last, ..., and a 0 that ends the list.
constexpr std::array<ImWchar, 2 * glyph_ranges.size() + 1> atlas_glyph_ranges = [] {
    std::array<ImWchar, 2 * glyph_ranges.size() + 1> flat{};
    for (std::size_t i = 0; i < glyph_ranges.size(); ++i) {
        flat[2 * i] = static_cast<ImWchar>(glyph_ranges[i].first);
        flat[2 * i + 1] = static_cast<ImWchar>(glyph_ranges[i].last);
    }
    return flat;
}();

// Adds every family of the definitions at every baked size to the atlas, notes them in `baked`
// and builds the atlas; the library's own font stands in when no font data was usable.
bool bake_into(ImFontAtlas& atlas, const FontDefinitions& definitions,
               std::vector<BakedFont>& baked) {
    // Rows the glyphs leave empty would only be uploaded and kept.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    for (const auto& [family, names] : definitions.families) {
        for (const float size : baked_text_sizes) {
            ImFont* first = nullptr;
            for (const std::string& name : names) {
                const auto data = definitions.font_data.find(name);
                if (data == definitions.font_data.end() || data->second.bytes.empty()) continue;
                ImFontConfig config;
                // Bytes the atlas owns are taken as they are, others copied once per size; the
                // definitions keep the bytes, so the atlas is told it owns them only while it
                // takes them, and never frees them.
                config.FontDataOwnedByAtlas = true;
                config.FontNo = data->second.index;
                config.MergeMode = first != nullptr;
                config.OversampleH = 2;
                config.OversampleV = 1;
                // The atlas takes a non-const pointer but only reads the bytes.
                ImFont* font =
                    atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data->second.bytes.data()),
                                               static_cast<int>(data->second.bytes.size()), size,
                                               &config, atlas_glyph_ranges.data());
                atlas.ConfigData.back().FontDataOwnedByAtlas = false;
                if (first == nullptr) first = font;
            }
            if (first != nullptr) baked.push_back({family, size, first});
        }
    }
    if (baked.empty()) atlas.AddFontDefault();
    return atlas.Build();
}

// The same fonts: the same names for the same bytes, in the same families.
bool same_fonts(const FontDefinitions& a, const FontDefinitions& b) {
    if (a.families != b.families || a.font_data.size() != b.font_data.size()) return false;
    for (const auto& [name, data] : a.font_data) {
        const auto other = b.font_data.find(name);
        if (other == b.font_data.end() || other->second.index != data.index ||
            other->second.bytes.data() != data.bytes.data() ||
            other->second.bytes.size() != data.bytes.size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

FontData font_data_from_bytes(std::vector<std::uint8_t> bytes) {
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    FontData data;
    data.bytes = std::span<const std::uint8_t>(owner->data(), owner->size());
    data.owner = owner;
    return data;
}

FontDefinitions default_font_definitions() {
    FontDefinitions d;
    d.font_data["DejaVuSans"] = FontData{dejavu_sans_ttf(), nullptr, 0};
    d.font_data["DejaVuSansMono"] = FontData{dejavu_sans_mono_ttf(), nullptr, 0};
    d.families[Family::Proportional] = {"DejaVuSans"};
    d.families[Family::Monospace] = {"DejaVuSansMono"};
    return d;
}

void install_fonts(ToolkitContext& ctx, const FontDefinitions& definitions) {
    LayerState& state = layer(ctx);
    // Copy first: the new definitions may share bytes with the installed ones.
    FontDefinitions installed = definitions;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Only the first install can find the atlas as it was baked ahead.
    const std::optional<FontsBakedAhead> ahead = std::exchange(state.baked_ahead, std::nullopt);
    if (ahead && same_fonts(ahead->definitions, installed)) {
        state.baked = ahead->baked;
    } else {
        atlas->Clear();
        state.baked.clear();
        if (!bake_into(*atlas, installed, state.baked)) {
            // Fonts that were judged usable still failed to bake: fall back to the built-in set.
            atlas->Clear();
            state.baked.clear();
            if (installed.font_data.size() != 2 || !installed.font_data.contains("DejaVuSans") ||
                installed.font_data.at("DejaVuSans").owner) {
                install_fonts(ctx, default_font_definitions());
                return;
            }
            atlas->AddFontDefault();
            atlas->Build();
        }
    }
    ImGui::GetIO().FontDefault = font_for(&ctx, Family::Proportional, body_text_size);
    state.fonts = std::move(installed);
    state.fonts_changed = true;
}

AtlasBakedAhead bake_atlas_ahead(const FontDefinitions& definitions) {
    AtlasBakedAhead result;
    result.atlas = std::make_unique<ImFontAtlas>();
    FontsBakedAhead ahead{definitions, {}};
    if (!bake_into(*result.atlas, ahead.definitions, ahead.baked)) {
        result.atlas->Clear();
        return result;
    }
    result.ahead = std::move(ahead);
    return result;
}

bool baked_fonts_look_sound(ToolkitContext& ctx) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    const auto inked = [&](const ImFontGlyph& glyph) {
        const int x0 = static_cast<int>(glyph.U0 * static_cast<float>(width));
        const int x1 = static_cast<int>(glyph.U1 * static_cast<float>(width));
        const int y0 = static_cast<int>(glyph.V0 * static_cast<float>(height));
        const int y1 = static_cast<int>(glyph.V1 * static_cast<float>(height));
        for (int y = y0; y < y1 && y < height; ++y) {
            for (int x = x0; x < x1 && x < width; ++x) {
                if (pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)] != 0)
                    return true;
            }
        }
        return false;
    };
    for (const BakedFont& baked : layer(ctx).baked) {
        for (ImWchar code = 0x20; code <= 0x7E; ++code) {
            const ImFontGlyph* glyph = baked.font->FindGlyphNoFallback(code);
            if (glyph == nullptr || !(glyph->AdvanceX > 0.0F)) return false;
            const bool inside = glyph->U0 >= 0.0F && glyph->U0 <= glyph->U1 && glyph->U1 <= 1.0F &&
                                glyph->V0 >= 0.0F && glyph->V0 <= glyph->V1 && glyph->V1 <= 1.0F;
            if (!inside) return false;
            const bool letter = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                                (code >= 'a' && code <= 'z');
            if (letter && !inked(*glyph)) return false;
        }
    }
    return true;
}

}  // namespace chirpex::ui
