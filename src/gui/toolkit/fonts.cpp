// The built-in font files, the default font definitions, and baking fonts into the atlas.
#include "gui/toolkit/fonts.h"

#include <array>

#include "gui/toolkit/toolkit_internal.h"

#ifndef CHIRPEX_FONT_SANS
#error "the build passes CHIRPEX_FONT_SANS and CHIRPEX_FONT_MONO, the paths of the font files"
#endif

// The font files go into the object as they are; the build names them.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    "chirpex_font_sans_begin:\n"
    ".incbin \"" CHIRPEX_FONT_SANS
    "\"\n"
    "chirpex_font_sans_end:\n"
    ".balign 16\n"
    "chirpex_font_mono_begin:\n"
    ".incbin \"" CHIRPEX_FONT_MONO
    "\"\n"
    "chirpex_font_mono_end:\n"
    ".previous\n");

extern "C" {
extern const std::uint8_t chirpex_font_sans_begin[];
extern const std::uint8_t chirpex_font_sans_end[];
extern const std::uint8_t chirpex_font_mono_begin[];
extern const std::uint8_t chirpex_font_mono_end[];
}

namespace chirpex::ui {

namespace {

// The sizes the window draws, body first.
constexpr std::array<float, 6> baked_sizes = {body_text_size, 12.0F, 12.5F, 13.0F, 17.0F, 26.0F};

// Latin (with its extensions), Greek, Cyrillic, general punctuation, currency signs, arrows, and
// U+FFFD, which stands for undecodable bytes in decoded text.
constexpr ImWchar glyph_ranges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F,
    0x20A0, 0x20BF, 0x2190, 0x21FF, 0xFFFD, 0xFFFD, 0,
};

}  // namespace

std::span<const std::uint8_t> dejavu_sans_ttf() {
    return {chirpex_font_sans_begin, chirpex_font_sans_end};
}

std::span<const std::uint8_t> dejavu_sans_mono_ttf() {
    return {chirpex_font_mono_begin, chirpex_font_mono_end};
}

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
    atlas->Clear();
    state.baked.clear();
    for (const auto& [family, names] : installed.families) {
        for (const float size : baked_sizes) {
            ImFont* first = nullptr;
            for (const std::string& name : names) {
                const auto data = installed.font_data.find(name);
                if (data == installed.font_data.end() || data->second.bytes.empty()) continue;
                ImFontConfig config;
                config.FontDataOwnedByAtlas = false;  // the definitions keep the bytes
                config.FontNo = data->second.index;
                config.MergeMode = first != nullptr;
                config.OversampleH = 2;
                config.OversampleV = 1;
                // The atlas takes a non-const pointer but only reads the bytes it does not own.
                ImFont* font = atlas->AddFontFromMemoryTTF(
                    const_cast<std::uint8_t*>(data->second.bytes.data()),
                    static_cast<int>(data->second.bytes.size()), size, &config, glyph_ranges);
                if (first == nullptr) first = font;
            }
            if (first != nullptr) state.baked.push_back({family, size, first});
        }
    }
    if (state.baked.empty()) atlas->AddFontDefault();
    if (!atlas->Build()) {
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
    ImGui::GetIO().FontDefault = font_for(&ctx, Family::Proportional, body_text_size);
    state.fonts = std::move(installed);
    state.fonts_changed = true;
}

}  // namespace chirpex::ui
