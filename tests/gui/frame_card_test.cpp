// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/frame_card.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/framing.h"
#include "codec/lut.h"
#include "codec/plan.h"
#include "gui/toolkit/toolkit.h"
#include "gui/toolkit/ui_driver.h"
#include "plan_support.h"

namespace chirpex {
namespace {

// Default settings, planned through plan_of by every test below.
const Settings kDefaults{};

using test::UiDriver;
using ui::WidgetKind;

// The exact colour the tests expect for muted texts: the "frequency" header and a "silent" cell. A
// change to the card's palette fails these checks.
constexpr ui::Color kMuted = ui::rgb(0x8A92A0);

// An encoding as the "Frame" card reads it: the plan and the framed message.
EncodeOutcome encoding_of(const FramePlan& plan, std::size_t bit_count) {
    EncodeOutcome outcome;
    outcome.plan = plan;
    // Every bit is 1, and only the plan and the frames are filled, because those are what the card
    // reads. Zero bits still frame into one frame, as the single-frame test relies on.
    outcome.framed = frame_message(plan, BitList(bit_count, 1));
    return outcome;
}

class FrameCards : public ::testing::Test {
  protected:
    void draw_encoded(const EncodeOutcome& encoded) {
        const std::uint64_t count = encoded.framed.frames.size();
        // The closure holds `encoded` by reference, so the caller's outcome must outlive every
        // later frame. It reads `index` through `this`, so the card's buttons and number move the
        // fixture's index, which the tests then read directly.
        driver.set_card([this, &encoded, count](ui::Ui& ui) {
            encoded_frame_card(ui, index, count, encoded, encoded.plan);
        });
        // Two frames are drawn before any check; the checks read the record of the last one.
        driver.frame(2);
    }
    // One Line paint per tone row, as the tests count them: 10, 10 and 5 for the three frames of
    // 320 bits, and 2 for a heard frame of two rows, one of them silent.
    std::size_t bars() const { return driver.paints(ui::PaintKind::Line).size(); }
    ui::WidgetRecord number() const {
        const std::vector<ui::WidgetRecord> drags = driver.widgets(WidgetKind::DragValue);
        EXPECT_EQ(drags.size(), 1U);
        // When no DragValue was drawn, an empty record is returned after the expectation above has
        // failed, so callers never index an empty list.
        return drags.empty() ? ui::WidgetRecord{} : drags[0];
    }
    // True when `cells` appear one after another among the texts of the last frame.
    bool has_run(const std::vector<std::string>& cells) const {
        const std::vector<std::string> texts = driver.texts();
        // std::search only matches `cells` as one contiguous block in this order with nothing
        // between, so an empty `cells` always matches.
        return std::search(texts.begin(), texts.end(), cells.begin(), cells.end()) != texts.end();
    }

    UiDriver driver;
    // Zero-based frame index owned by the test; the number widget shows it plus one.
    std::uint64_t index = 0;
};

TEST_F(FrameCards, OneFrameHasNowhereToGo) {
    // No bits still give one frame, so both buttons are disabled and the number reads 1.
    const EncodeOutcome encoded = encoding_of(plan_of(kDefaults), 0);
    draw_encoded(encoded);
    EXPECT_TRUE(driver.has_text("Frame"));
    EXPECT_FALSE(driver.get("Prev", WidgetKind::Button).enabled);
    EXPECT_FALSE(driver.get("Next", WidgetKind::Button).enabled);
    EXPECT_EQ(number().value, "1");
    EXPECT_TRUE(driver.has_text("of 1"));
    EXPECT_EQ(bars(), 1U);
    // One row: Prev, the number, "of 1", Next.
    EXPECT_LT(driver.get("Prev").rect.max.x, number().rect.min.x + 1);
    // Prev may touch the number (the +1 above), but Next must begin strictly to its right.
    EXPECT_LT(number().rect.max.x, driver.get("Next").rect.min.x);
}

TEST_F(FrameCards, NavigationStaysWithinTheFrames) {
    // 320 bits make 25 chunks: frames of 10, 10 and 5 tones.
    const EncodeOutcome encoded = encoding_of(plan_of(kDefaults), 320);
    // The step table below assumes exactly these three frames.
    ASSERT_EQ(encoded.framed.frames.size(), 3U);
    draw_encoded(encoded);

    struct Step {
        const char* action;  // a button to click, or a number to type
        bool typed;
        std::uint64_t index;
        bool prev;
        bool next;
        std::size_t bars;
    };
    // Typed numbers are one-based and clamped: "0" lands on index 0, "99" on the last index 2, and
    // "2" on index 1. A third Next at the end leaves the index at 2, and the first step, with no
    // action, only checks the starting state.
    const Step steps[] = {
        {"", false, 0, false, true, 10},    {"Next", false, 1, true, true, 10},
        {"Next", false, 2, true, false, 5}, {"Next", false, 2, true, false, 5},
        {"Prev", false, 1, true, true, 10}, {"0", true, 0, false, true, 10},
        {"99", true, 2, true, false, 5},    {"2", true, 1, true, true, 10},
    };
    for (const Step& s : steps) {
        if (s.typed) {
            driver.frame(30);  // a fresh double click, not the third click of the last one
            driver.type_value(number(), s.action);
        } else if (*s.action != 0) {
            driver.click(s.action, WidgetKind::Button);
        }
        // Each step is redrawn once, so the checks see the result of its click or typed value.
        driver.frame();
        EXPECT_EQ(index, s.index) << s.action;
        EXPECT_EQ(number().value, std::to_string(s.index + 1)) << s.action;
        EXPECT_TRUE(driver.has_text("of 3"));
        EXPECT_EQ(driver.get("Prev", WidgetKind::Button).enabled, s.prev) << s.action;
        EXPECT_EQ(driver.get("Next", WidgetKind::Button).enabled, s.next) << s.action;
        EXPECT_EQ(bars(), s.bars) << s.action;
    }
}

TEST_F(FrameCards, ToneListOpensOnATableOfThePlannedTones) {
    const FramePlan plan = plan_of(kDefaults);
    EncodeOutcome encoded;
    encoded.plan = plan;
    // Two tones on channel 0, shown as L: 12345 in slot 1 with payload 2345, and 30000 in slot 3
    // with payload 0.
    encoded.framed.frames = {{ToneRecord{0, 1, 2345, 2345, 12345}, ToneRecord{0, 3, 0, 0, 30000}}};
    draw_encoded(encoded);
    const ui::WidgetRecord section = driver.get("Tone list", WidgetKind::Collapsing);
    // The section starts closed, so its header cells are not drawn yet.
    EXPECT_FALSE(section.selected);
    EXPECT_FALSE(driver.has_text("frequency"));

    driver.click(section);
    driver.frame();
    EXPECT_TRUE(driver.get("Tone list", WidgetKind::Collapsing).selected);
    EXPECT_TRUE(has_run({"ch", "slot", "frequency", "Hz", "chunk"}));
    // 2345 in 13 bits is 0100100101001 (2048+256+32+8+1), shown after the payload padded to four
    // digits, "1:2345".
    EXPECT_TRUE(has_run({"L", "1", "1:2345", "12345", "0100100101001"}));
    EXPECT_TRUE(has_run({"L", "3", "3:0000", "30000", "0000000000000"}));
    for (const ui::TextRecord& t : driver.last().texts) {
        if (t.text == "frequency") {
            EXPECT_TRUE(t.color == kMuted);
        }
        // Only the payload, Hz and chunk cells are expected in the 12.5-point monospace font.
        if (t.text == "1:2345" || t.text == "12345" || t.text == "0100100101001") {
            EXPECT_EQ(t.family, ui::Family::Monospace) << t.text;
            EXPECT_EQ(t.size, 12.5F) << t.text;
        }
    }
}

TEST_F(FrameCards, ToneListStripesEveryOtherRow) {
    const FramePlan plan = plan_of(kDefaults);
    EncodeOutcome encoded;
    encoded.plan = plan;
    encoded.framed.frames = {
        {ToneRecord{0, 0, 1, 1, 1}, ToneRecord{0, 1, 2, 2, 10002}, ToneRecord{0, 2, 3, 3, 20003}}};
    draw_encoded(encoded);
    driver.click("Tone list", WidgetKind::Collapsing);
    driver.frame();
    // The stripe is the toolkit's faint background colour; each row is probed at the centre of one
    // of its labels.
    const ui::Color stripe = ui::visuals(driver.context()).faint_bg_color;
    const struct {
        const char* cell;
        bool striped;
    } rows[] = {{"frequency", false}, {"0:0001", true}, {"1:0002", false}, {"2:0003", true}};
    for (const auto& row : rows) {
        const ui::Vec2 centre = driver.get(row.cell, WidgetKind::Label).rect.center();
        EXPECT_EQ(driver.painted_at(centre, stripe), row.striped) << row.cell;
    }
}

TEST_F(FrameCards, HeardCardShowsTheRowsItIsGiven) {
    const FramePlan plan = plan_of(kDefaults);
    const std::vector<ToneRow> rows = analysis_tone_rows(
        {ToneReport{0, 1.0, 1, 2345, 12345, true}, ToneReport{0, 0.02, 2, 17, 20017, false}}, plan);
    driver.set_card([&](ui::Ui& ui) { heard_frame_card(ui, index, 4, plan, rows); });
    driver.frame(2);
    EXPECT_TRUE(driver.has_text("Heard in this frame"));
    EXPECT_TRUE(driver.has_text("of 4"));
    EXPECT_EQ(bars(), 2U);
    driver.click("Next", WidgetKind::Button);
    // The index is read straight after the click, with no separate frame call.
    EXPECT_EQ(index, 1U);

    driver.click("Tone list", WidgetKind::Collapsing);
    driver.frame();
    // Tone 20017 splits into slot 2 and payload 0017; the silent row puts "silent" where the chunk
    // would be, muted and in the proportional font.
    EXPECT_TRUE(has_run({"L", "2", "2:0017", "20017", "silent"}));
    for (const ui::TextRecord& t : driver.last().texts) {
        if (t.text == "silent") {
            EXPECT_TRUE(t.color == kMuted);
            EXPECT_EQ(t.family, ui::Family::Proportional);
        }
    }
}

}  // namespace
}  // namespace chirpex
