// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/fonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/toolkit/toolkit_context.h"
#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::ui {
namespace {

// A GUI context over an atlas baked ahead of it, as the window's shell makes one.
class BakedAhead : public ::testing::Test {
  protected:
    // Saves the GUI context in force so that TearDown can put it back. Then it bakes the default
    // fonts ahead, creates a context over that atlas and hands the ahead bake to the toolkit's
    // layer, as the shell does before any install.
    void SetUp() override {
        previous_ = ImGui::GetCurrentContext();
        AtlasBakedAhead baked = bake_atlas_ahead(default_font_definitions());
        ASSERT_TRUE(baked.ahead);
        atlas_ = std::move(baked.atlas);
        imgui_ = ImGui::CreateContext(atlas_.get());
        ImGui::SetCurrentContext(imgui_);
        ahead_fonts_.clear();
        // The font pointers are copied before the next line moves the ahead bake away. Later
        // checks compare against these copies.
        for (const BakedFont& font : baked.ahead->baked) ahead_fonts_.push_back(font.font);
        layer(context_).baked_ahead = std::move(baked.ahead);
    }
    // The layer goes first, then the context built over the atlas, and the atlas last, so nothing
    // is freed while something made from it is still alive.
    void TearDown() override {
        context_.layer.reset();
        ImGui::DestroyContext(imgui_);
        // The atlas frees what it owns here: never the built-in font bytes.
        atlas_.reset();
        ImGui::SetCurrentContext(previous_);
    }

    // The layer's fonts come back in its own order, so comparing with ahead_fonts_ checks both
    // which fonts are there and their order.
    std::vector<ImFont*> installed_fonts() {
        std::vector<ImFont*> fonts;
        for (const BakedFont& font : layer(context_).baked) fonts.push_back(font.font);
        return fonts;
    }

    ImGuiContext* previous_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    std::unique_ptr<ImFontAtlas> atlas_;
    ToolkitContext context_;
    std::vector<ImFont*> ahead_fonts_;
};

TEST_F(BakedAhead, ServesTheFirstInstallOfTheSameFontsAndNoOther) {
    FontDefinitions mono_for_text = default_font_definitions();
    mono_for_text.families[Family::Proportional] = {"DejaVuSansMono"};
    struct Case {
        const char* what;
        FontDefinitions definitions;
        bool served;
    };
    const Case cases[] = {
        {"the same fonts", default_font_definitions(), true},
        {"other fonts for a family", mono_for_text, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An install takes the ahead bake (see the check below), so each case needs a fresh
        // context and a fresh bake.
        TearDown();
        SetUp();
        install_fonts(context_, c.definitions);
        const LayerState& state = layer(context_);
        EXPECT_FALSE(state.baked_ahead);
        // The fonts were served only if the installed fonts are the very objects baked ahead.
        // Changing the proportional family's font must make a new bake.
        EXPECT_EQ(installed_fonts() == ahead_fonts_, c.served);
        // Two families, each baked at every text size.
        ASSERT_EQ(state.baked.size(), 2 * baked_text_sizes.size());
        // Either way the atlas reads each font's bytes where the definitions keep them.
        const std::string& text_font = c.definitions.families.at(Family::Proportional).front();
        for (const BakedFont& font : state.baked) {
            const std::string& name =
                font.family == Family::Proportional ? text_font : "DejaVuSansMono";
            // The atlas reads the bytes the definitions hold, not a copy of them, so the pointers
            // are equal.
            EXPECT_EQ(font.font->ConfigData->FontData,
                      c.definitions.font_data.at(name).bytes.data());
            EXPECT_EQ(font.font->FontSize, font.size);
        }
        EXPECT_EQ(ImGui::GetIO().FontDefault, font_for(&context_, Family::Proportional, 14.0F));
    }
}

// Clearing the pixels shows that the second install really bakes: reusing what the first install
// left would leave the atlas unbuilt.
TEST_F(BakedAhead, ALaterInstallOfTheSameFontsBakesAgain) {
    install_fonts(context_, default_font_definitions());
    // Only a bake makes the pixels again.
    atlas_->ClearTexData();
    install_fonts(context_, default_font_definitions());
    EXPECT_TRUE(atlas_->IsBuilt());
    EXPECT_EQ(layer(context_).baked.size(), 2 * baked_text_sizes.size());
}

}  // namespace
}  // namespace chirpex::ui
