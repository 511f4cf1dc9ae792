// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/spectrum_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codec/plan.h"
#include "gui/toolkit/ui_driver.h"
#include "plan_support.h"

namespace chirpex {
namespace {

// These colours are the expected values: blue for the left channel, orange for any other, grey for
// silent slots, muted for the range caption, and text for a hovered label.
constexpr ui::Color kLeft = ui::rgb(0x7CA4FF);
constexpr ui::Color kRight = ui::rgb(0xFFA07A);
constexpr ui::Color kGrey = ui::rgb(0x464646);
constexpr ui::Color kMuted = ui::rgb(0x8A92A0);
constexpr ui::Color kText = ui::rgb(0xDDE1E9);

// Builds a row labelled with its tone number. By default it is heard, at full level, on channel 0.
ToneRow row(std::uint32_t tone, std::uint64_t channel = 0, float level = 1.0F, bool heard = true) {
    return ToneRow{"tone " + std::to_string(tone), channel, tone, level, heard};
}

// Channel 0 is blue and every other channel (1 and 7 alike) is orange. The height factor is the
// level clamped to 0.08 to 1, so 0.05, 0 and NaN all give 0.08, and 1.6 gives 1. Silent rows
// ignore level and channel and get grey at 0.1.
TEST(SpectrumStrip, BarColourAndHeight) {
    struct Case {
        ToneRow row;
        ui::Color colour;
        float factor;
    };
    const Case cases[] = {
        {row(1, 0, 1.0F), kLeft, 1.0F},
        {row(1, 0, 0.3F), kLeft, 0.3F},
        {row(1, 1, 0.05F), kRight, 0.08F},
        {row(1, 0, 0.0F), kLeft, 0.08F},
        {row(1, 7, 1.6F), kRight, 1.0F},
        {row(1, 0, std::numeric_limits<float>::quiet_NaN()), kLeft, 0.08F},
        // Silent slots are short and grey whatever their channel or level.
        {row(1, 0, 0.9F, false), kGrey, 0.1F},
        {row(1, 1, 0.01F, false), kGrey, 0.1F},
    };
    for (const Case& c : cases) {
        const BarLook look = bar_look(c.row);
        EXPECT_TRUE(look.colour == c.colour) << c.row.channel << " " << c.row.level;
        EXPECT_EQ(look.height_factor, c.factor) << c.row.channel << " " << c.row.level;
    }
}

// Each tone sits at the centre of its own share of the width: x = left + (tone + 0.5) × width /
// 100000. Tone 0 gives 20 + 0.005, and 50000 gives 20 + 500.005.
TEST(SpectrumStrip, TonesSpanTheWholeStrip) {
    const FramePlan plan = plan_of(Settings{});  // tone numbers 0 to 99999
    EXPECT_FLOAT_EQ(strip_tone_x(plan, 20, 1000, 0), 20.005F);
    EXPECT_FLOAT_EQ(strip_tone_x(plan, 20, 1000, 50000), 520.005F);
    EXPECT_FLOAT_EQ(strip_tone_x(plan, 20, 1000, 99999), 1019.995F);
    // Each slot's tones fall inside its tenth of the strip.
    EXPECT_GT(strip_tone_x(plan, 20, 1000, 30000), 320.0F);
    EXPECT_LT(strip_tone_x(plan, 20, 1000, 39999), 420.0F);
}

TEST(SpectrumStrip, HoverPicksTheNearestBarWithinReachByXOnly) {
    // Two digits: tone t stands at 100 + (t + 0.5) * 10 on a strip 1000 wide.
    const FramePlan plan = plan_of(Settings{1.0, 1.0, 2});
    const std::vector<ToneRow> rows = {row(10), row(12), row(13, 1), row(50), row(50, 1)};
    struct Case {
        float pointer_x;
        std::optional<std::size_t> hovered;
    };
    const Case cases[] = {
        {205.0F, 0},             // on tone 10
        {213.9F, 0},             // 8.9 right of tone 10
        {196.0F, std::nullopt},  // exactly 9 left of tone 10 is out of reach
        {230.0F, 1},             // halfway between 12 and 13: the first in the list wins
        {231.0F, 2},             // nearer to 13
        {605.0F, 3},             // tone 50 on both channels shares one x: the left row
        {612.0F, 3},
        {623.0F, std::nullopt},
        {900.0F, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strip_hovered_row(plan, rows, 100, 1000, c.pointer_x), c.hovered) << c.pointer_x;
    }
    // With no rows, nothing can be hovered.
    EXPECT_EQ(strip_hovered_row(plan, {}, 100, 1000, 205.0F), std::nullopt);
}

// Without a hover the caption gives the range in hertz, and stereo plans append the channel colour
// legend. A hovered index replaces it with that row's label in the text colour.
TEST(SpectrumStrip, CaptionShowsTheRangeOrTheHoveredLabel) {
    const FramePlan mono = plan_of(Settings{});
    Settings stereo_settings;
    stereo_settings.stereo = true;
    const FramePlan stereo = plan_of(stereo_settings);
    const std::vector<ToneRow> rows = {row(12345), row(12345, 1)};

    StripCaption caption = strip_caption(mono, rows, std::nullopt);
    EXPECT_EQ(caption.text, "0 to 99999 Hz");
    EXPECT_TRUE(caption.colour == kMuted);

    caption = strip_caption(stereo, rows, std::nullopt);
    EXPECT_EQ(caption.text, "0 to 99999 Hz   blue left, orange right");
    EXPECT_TRUE(caption.colour == kMuted);

    caption = strip_caption(stereo, rows, 1);
    EXPECT_EQ(caption.text, "tone 12345");
    EXPECT_TRUE(caption.colour == kText);

    // A quarter-hertz step puts the top tone at 24999.75 Hz, shown whole.
    EXPECT_EQ(strip_caption(plan_of(Settings{0.25, 1.0, 5}), {}, std::nullopt).text,
              "0 to 25000 Hz");
}

}  // namespace
}  // namespace chirpex

namespace chirpex {
namespace {

using test::UiDriver;

// Draws the strip once through the headless driver and keeps the painter's rectangle, so tests can
// place their expectations relative to it.
class StripDrawn : public ::testing::Test {
  protected:
    void draw(const FramePlan& plan, const std::vector<ToneRow>& rows) {
        driver.run_card([&plan, &rows](ui::Ui& ui) { spectrum_strip(ui, plan, rows); });
        const std::vector<ui::WidgetRecord> painters = driver.widgets(ui::WidgetKind::Painter);
        ASSERT_EQ(painters.size(), 1U);
        strip = painters[0].rect;
    }
    // Both lists keep paint order, which is row order, so index i of each belongs to row i.
    std::vector<ui::PaintRecord> lines() const { return driver.paints(ui::PaintKind::Line); }
    std::vector<ui::PaintRecord> circles() const { return driver.paints(ui::PaintKind::Circle); }
    // The caption is the last text painted.
    ui::PaintRecord caption() const {
        const std::vector<ui::PaintRecord> texts = driver.paints(ui::PaintKind::Text);
        EXPECT_FALSE(texts.empty());
        return texts.empty() ? ui::PaintRecord{} : texts.back();
    }

    UiDriver driver;
    ui::Rect strip;
};

// Paint order: one background fill, then five bands on the odd tenths, ten slot digits, one line
// and one dot per row, the outline, and the caption last.
TEST_F(StripDrawn, PaintsBackgroundBandsDigitsBarsOutlineAndCaption) {
    const FramePlan plan = plan_of(Settings{});
    const std::vector<ToneRow> rows = {row(5), row(12345), row(20000), row(99999)};
    draw(plan, rows);
    EXPECT_FLOAT_EQ(strip.height(), 150.0F);
    EXPECT_GT(strip.width(), 1000.0F);

    const std::vector<ui::PaintRecord> fills = driver.paints(ui::PaintKind::FillRect);
    ASSERT_EQ(fills.size(), 6U);
    EXPECT_TRUE(fills[0].rect == strip);
    EXPECT_EQ(fills[0].radius, 10.0F);
    EXPECT_TRUE(fills[0].color == ui::rgb(0x0E1015));
    // A band's left edge lies at tenth 2k + 1, so k = 0 covers the second tenth and k = 4 the
    // last.
    const ui::Color band = ui::from_premultiplied(6, 6, 6, 6);
    for (int k = 0; k < 5; ++k) {
        const ui::PaintRecord& fill = fills[1 + k];
        const float tenth = strip.width() / 10.0F;
        EXPECT_TRUE(fill.color == band);
        EXPECT_EQ(fill.radius, 0.0F);
        EXPECT_NEAR(fill.rect.min.x, strip.min.x + static_cast<float>(2 * k + 1) * tenth, 1e-3);
        EXPECT_NEAR(fill.rect.width(), tenth, 1e-3);
        EXPECT_EQ(fill.rect.min.y, strip.min.y);
        EXPECT_EQ(fill.rect.max.y, strip.max.y);
    }

    const std::vector<ui::PaintRecord> texts = driver.paints(ui::PaintKind::Text);
    ASSERT_EQ(texts.size(), 11U);
    // Each digit 0 to 9 is centred in its own tenth and sits 4 px above the bottom.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(texts[i].text, std::to_string(i));
        EXPECT_EQ(texts[i].text_size, 12.0F);
        EXPECT_TRUE(texts[i].color == kMuted);
        const float centre = strip.min.x + (static_cast<float>(i) + 0.5F) * strip.width() / 10;
        EXPECT_NEAR(texts[i].rect.center().x, centre, 0.5);
        EXPECT_NEAR(texts[i].rect.max.y, strip.max.y - 4.0F, 0.5);
    }

    ASSERT_EQ(lines().size(), rows.size());
    ASSERT_EQ(circles().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const float x = strip_tone_x(plan, strip.min.x, strip.width(), rows[i].tone);
        EXPECT_FLOAT_EQ(lines()[i].a.x, x);
        EXPECT_FLOAT_EQ(lines()[i].a.y, strip.max.y - 22.0F);
        // A full-level bar runs from 22 px above the bottom to 26 px below the top: 150 − 22 − 26
        // = 102 px.
        EXPECT_FLOAT_EQ(lines()[i].b.y, strip.min.y + 26.0F);  // full level, full height
        EXPECT_EQ(lines()[i].width, 2.0F);
        EXPECT_TRUE(lines()[i].color == kLeft);
        EXPECT_TRUE(circles()[i].a == lines()[i].b);
        EXPECT_EQ(circles()[i].radius, 3.0F);
    }

    const std::vector<ui::PaintRecord> outlines = driver.paints(ui::PaintKind::StrokeRect);
    ASSERT_EQ(outlines.size(), 1U);
    EXPECT_TRUE(outlines[0].rect == strip);
    EXPECT_EQ(outlines[0].width, 1.0F);
    EXPECT_EQ(outlines[0].radius, 10.0F);
    EXPECT_TRUE(outlines[0].color == ui::rgb(0x282C36));

    const ui::PaintRecord text = caption();
    EXPECT_EQ(text.text, "0 to 99999 Hz");
    EXPECT_TRUE(text.color == kMuted);
    EXPECT_EQ(text.family, ui::Family::Monospace);
    EXPECT_EQ(text.text_size, 12.5F);
    EXPECT_NEAR(text.rect.min.x, strip.min.x + 10.0F, 0.5);
    EXPECT_NEAR(text.rect.min.y, strip.min.y + 8.0F, 0.5);
}

TEST_F(StripDrawn, BarHeightsFollowLevelAndPresence) {
    // Stereo, so the caption adds the channel legend.
    const FramePlan plan = plan_of(Settings{1.0, 1.0, 5, LutMode::Sequential, true});
    const std::vector<ToneRow> rows = {row(1000, 0, 1.0F), row(11000, 0, 0.3F),
                                       row(21000, 1, 0.01F), row(31000, 1, 0.9F, false),
                                       row(41000, 1, 0.6F)};
    draw(plan, rows);
    struct Want {
        ui::Color colour;
        float height;
    };
    // Heights are the factor times 102: 0.3 gives 30.6; 0.01 clamped to 0.08 gives 8.16; silent
    // gives 0.1 × 102 = 10.2; 0.6 gives 61.2.
    const Want want[] = {
        {kLeft, 102.0F}, {kLeft, 30.6F}, {kRight, 8.16F}, {kGrey, 10.2F}, {kRight, 61.2F}};
    ASSERT_EQ(lines().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(lines()[i].color == want[i].colour) << i;
        EXPECT_TRUE(circles()[i].color == want[i].colour) << i;
        EXPECT_NEAR(lines()[i].a.y - lines()[i].b.y, want[i].height, 1e-3) << i;
    }
    EXPECT_EQ(caption().text, "0 to 99999 Hz   blue left, orange right");
}

// The hovered bar draws at width 3.5 with a dot of radius 4.5 instead of 2 and 3, and its label
// becomes the caption.
TEST_F(StripDrawn, HoveredBarWidensAndNamesItselfInTheCaption) {
    const FramePlan plan = plan_of(Settings{});
    const std::vector<ToneRow> rows = {row(12345), row(50000), row(50000, 1), row(50001)};
    draw(plan, rows);
    const auto bar_x = [&](std::size_t i) {
        return strip_tone_x(plan, strip.min.x, strip.width(), rows[i].tone);
    };
    struct Case {
        ui::Vec2 pointer;
        std::optional<std::size_t> hovered;
    };
    const float low = strip.max.y - 2.0F;  // the height within the strip does not count
    const Case cases[] = {
        {{bar_x(0) + 5.0F, strip.min.y + 40.0F}, 0},
        {{bar_x(0) - 5.0F, low}, 0},
        {{bar_x(1), low}, 1},  // the left channel's bar of two at one x
        {{bar_x(0) + 20.0F, low}, std::nullopt},
        {{bar_x(0), strip.max.y + 30.0F}, std::nullopt},  // below the strip
    };
    for (const Case& c : cases) {
        // Each case hovers before reading the paints, so the drawn output reflects that pointer.
        driver.hover(c.pointer, 2);
        ASSERT_EQ(lines().size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const bool hovered = c.hovered == i;
            EXPECT_EQ(lines()[i].width, hovered ? 3.5F : 2.0F) << i;
            EXPECT_EQ(circles()[i].radius, hovered ? 4.5F : 3.0F) << i;
        }
        const ui::PaintRecord text = caption();
        if (c.hovered) {
            EXPECT_EQ(text.text, rows[*c.hovered].label);
            EXPECT_TRUE(text.color == kText);
        } else {
            EXPECT_EQ(text.text, "0 to 99999 Hz");
            EXPECT_TRUE(text.color == kMuted);
        }
    }
    // Once the pointer leaves, the caption goes back to the range.
    driver.move_away();
    EXPECT_EQ(caption().text, "0 to 99999 Hz");
}

}  // namespace
}  // namespace chirpex
