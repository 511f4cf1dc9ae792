// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/settings_column.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/labels.h"
#include "gui/toolkit/ui_driver.h"
#include "plan_support.h"

namespace chirpex {
namespace {

// Collects the value column of every plan row in row order, so a whole plan compares against one
// vector of strings.
std::vector<std::string> row_values(const FramePlan& plan) {
    std::vector<std::string> values;
    for (const PlanRow& row : plan_rows(plan)) values.push_back(row.value);
    return values;
}

// The start is as many zeros as there are digits and the end as many nines, after two spaces: 5
// digits give 00000 and 99999.
TEST(SettingsColumnText, RangeShowsZeroPaddedStartAndLastNumber) {
    EXPECT_EQ(range_text(2), "Range  00 to 99");
    EXPECT_EQ(range_text(5), "Range  00000 to 99999");
    EXPECT_EQ(range_text(6), "Range  000000 to 999999");
}

// The names come in a fixed order, the same for default settings as for any other.
TEST(SettingsColumnText, PlanRowsNamesInOrder) {
    std::vector<std::string> names;
    for (const PlanRow& row : plan_rows(plan_of(Settings{}))) names.emplace_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Chunk", "Per frame", "Frame", "Rate", "Sample rate",
                                               "Top tone", "Step"}));
}

// Per frame is the chunk times ten slots (13 × 10 = 130), doubled for stereo (260). Rate is per
// frame over the frame length (130 / 5 s = 26). The top tone is 99999 × step (99999 × 0.2 =
// 19999.8, shown as 20000). The note shows only when the top tone lies above 20 kHz, so two
// digits, whose top tone is 99 Hz, show none.
TEST(SettingsColumnText, PlanRowsAndHighToneNote) {
    struct Case {
        const char* what;
        Settings settings;
        std::vector<std::string> values;
        bool note;
    };
    const Settings audible{.step_hz = 0.2, .frame_secs = 5.0};
    const Settings stereo{.stereo = true};
    const Settings two_spread{.digits = 2, .lut = LutMode::Spread};
    const Case cases[] = {
        {"defaults",
         Settings{},
         {"13 bits", "130 bits", "1.000 s, 250000 samples", "130 bits/s", "250000 Hz", "99999 Hz",
          "1 Hz"},
         true},
        // The exact top tone 19999.8 is not above 20 kHz although its text reads 20000.
        {"audible scale",
         audible,
         {"13 bits", "130 bits", "5.000 s, 250000 samples", "26 bits/s", "50000 Hz", "20000 Hz",
          "0.2 Hz"},
         false},
        {"stereo",
         stereo,
         {"13 bits", "260 bits", "1.000 s, 250000 samples", "260 bits/s", "250000 Hz", "99999 Hz",
          "1 Hz"},
         true},
        {"two digits",
         two_spread,
         {"3 bits", "30 bits", "1.000 s, 8000 samples", "30 bits/s", "8000 Hz", "99 Hz", "1 Hz"},
         false},
    };
    // Each case checks both the row texts and the note flag, and names its case on failure.
    for (const Case& c : cases) {
        const FramePlan plan = plan_of(c.settings);
        EXPECT_EQ(row_values(plan), c.values) << c.what;
        EXPECT_EQ(shows_high_tone_note(plan), c.note) << c.what;
    }
}

// The left side is the table index in binary, padded to the chunk width. The right side is its
// payload, padded to the payload digits: four for five digits (0002), one for two digits, five for
// six digits (00005). Sequential maps each index to the same payload. Spread maps 8 indices onto
// 10 values and skips some (2 gives 3, 7 gives 9).
TEST(SettingsColumnText, ListingRowsPadBothSidesAroundTheArrow) {
    const FramePlan sequential = plan_of(Settings{});
    const FramePlan spread = plan_of(Settings{.digits = 2, .lut = LutMode::Spread});
    const FramePlan six = plan_of(Settings{.digits = 6});
    struct Case {
        const FramePlan* plan;
        std::uint32_t index;
        const char* row;
    };
    const Case cases[] = {
        {&sequential, 0, "0000000000000  ->  0000"},
        {&sequential, 1, "0000000000001  ->  0001"},
        {&sequential, 2, "0000000000010  ->  0002"},
        {&sequential, 3, "0000000000011  ->  0003"},
        {&sequential, 8191, "1111111111111  ->  8191"},
        {&spread, 0, "000  ->  0"},
        {&spread, 1, "001  ->  1"},
        {&spread, 2, "010  ->  3"},
        {&spread, 3, "011  ->  4"},
        {&spread, 7, "111  ->  9"},
        {&six, 65535, "1111111111111111  ->  65535"},
        {&six, 5, "0000000000000101  ->  00005"},
    };
    for (const Case& c : cases) EXPECT_EQ(lut_row_text(*c.plan, c.index), c.row);
    // Every case shown uses the largest power of two not above the payload count: 8192 ≤ 10000 <
    // 16384, and 8 ≤ 10 < 16.
    EXPECT_EQ(lut_summary_text(sequential), "8192 entries into 10000 payload values");
    EXPECT_EQ(lut_summary_text(spread), "8 entries into 10 payload values");
}

// The column drawn through the headless driver, read back from what it drew.
class SettingsColumn : public ::testing::Test {
  protected:
    // The state takes the driver's shared context before run_card starts drawing the column with
    // it.
    void SetUp() override {
        state.context = driver.shared_context();
        driver.run_card([this](ui::Ui& ui) { settings_column(ui, state); });
    }

    // Step, frame length, then the probe while the listing shows.
    ui::WidgetRecord drag_value(std::size_t index) const {
        // An out-of-range index records a failure and returns an empty record, so the calling test
        // goes on with blank values instead of reading past the end.
        const std::vector<ui::WidgetRecord> drags = driver.widgets(ui::WidgetKind::DragValue);
        EXPECT_LT(index, drags.size());
        return index < drags.size() ? drags[index] : ui::WidgetRecord{};
    }

    // Checks every text rather than stopping at the first missing one, so one failure lists all
    // the absent strings.
    bool has_texts(const std::vector<std::string>& texts) const {
        bool all = true;
        for (const std::string& text : texts) {
            if (!driver.has_text(text)) {
                ADD_FAILURE() << "missing \"" << text << "\"";
                all = false;
            }
        }
        return all;
    }

    bool shows_note() const {
        return driver.has_text(
            "Tones above 20 kHz are fine in a WAV but a speaker will not reproduce them.");
    }

    test::UiDriver driver;
    WindowState state;
};

// Default settings show the range, all plan rows, the listing with its ellipsis and last row, and
// the summary.
TEST_F(SettingsColumn, DefaultsShowRangePlanNoteAndListing) {
    EXPECT_TRUE(
        has_texts({"Chirpex", "binary and audio, through a lookup table", "Settings",
                   "Range  00000 to 99999", "13 bits", "130 bits", "1.000 s, 250000 samples",
                   "130 bits/s", "250000 Hz", "99999 Hz", "1 Hz", "0000000000000  ->  0000",
                   "0000000000001  ->  0001", "0000000000010  ->  0002", "0000000000011  ->  0003",
                   "...", "1111111111111  ->  8191", "8192 entries into 10000 payload values"}));
    EXPECT_TRUE(shows_note());
    // The probe's row follows the last table row, so the index-1 row is drawn twice.
    const std::vector<std::string> texts = driver.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "0000000000001  ->  0001"), 2);
    // The probe, the third drag value, starts at index 1.
    EXPECT_EQ(drag_value(2).value, "1");
    // The listing starts open.
    EXPECT_TRUE(driver.get("Lookup table", ui::WidgetKind::Collapsing).selected);
}

// A missing text yields an empty record, so every check that follows on it fails as well.
TEST_F(SettingsColumn, LabelLooks) {
    auto look = [&](std::string_view text) {
        for (const ui::TextRecord& record : driver.last().texts) {
            if (record.text == text) return record;
        }
        ADD_FAILURE() << "missing \"" << text << "\"";
        return ui::TextRecord{};
    };
    const ui::TextRecord title = look("Chirpex");
    EXPECT_EQ(title.size, 26.0F);
    const ui::TextRecord muted = look("binary and audio, through a lookup table");
    EXPECT_EQ(muted.color, muted_colour);
    EXPECT_EQ(muted.size, ui::body_text_size);
    EXPECT_EQ(muted.family, ui::Family::Proportional);
    EXPECT_EQ(look("Settings").size, 17.0F);
    const ui::TextRecord row = look("1111111111111  ->  8191");
    EXPECT_EQ(row.color, muted_colour);
    EXPECT_EQ(row.size, 12.5F);
    EXPECT_EQ(row.family, ui::Family::Monospace);
    const ui::TextRecord note =
        look("Tones above 20 kHz are fine in a WAV but a speaker will not reproduce them.");
    EXPECT_EQ(note.color, muted_colour);
    EXPECT_EQ(note.size, 12.5F);
    EXPECT_EQ(note.family, ui::Family::Proportional);
    EXPECT_EQ(look("Chunk").color, muted_colour);
}

// Stereo and the spread table are set first, so the preset below is seen to leave them alone.
TEST_F(SettingsColumn, AudibleScaleKeepsDigitsTableAndStereo) {
    driver.click("Stereo, left channel first");
    driver.click("sequential", ui::WidgetKind::Combo);
    driver.click("spread", ui::WidgetKind::Selectable);
    ASSERT_TRUE(state.settings.stereo);
    ASSERT_EQ(state.settings.lut, LutMode::Spread);
    driver.click("Audible scale");
    // The preset changes only step and frame length; digits, table and stereo keep their earlier
    // values.
    EXPECT_EQ(state.settings, (Settings{.step_hz = 0.2,
                                        .frame_secs = 5.0,
                                        .digits = 5,
                                        .lut = LutMode::Spread,
                                        .stereo = true}));
    // Back to mono to read the Part's figures.
    driver.click("Stereo, left channel first");
    // 0.2 × 99999 gives the 20000 shown, which is not above 20 kHz, so the note stays hidden.
    EXPECT_TRUE(
        has_texts({"5.000 s, 250000 samples", "26 bits/s", "50000 Hz", "20000 Hz", "0.2 Hz"}));
    EXPECT_FALSE(shows_note());
}

// Stereo doubles only per frame and rate. Chunk, frame, sample rate, top tone and step keep their
// mono text.
TEST_F(SettingsColumn, StereoDoublesBitsPerFrameAndRateOnly) {
    driver.click("Stereo, left channel first");
    EXPECT_TRUE(state.settings.stereo);
    EXPECT_TRUE(has_texts({"13 bits", "260 bits", "1.000 s, 250000 samples", "260 bits/s",
                           "250000 Hz", "99999 Hz", "1 Hz"}));
    // The mono figure must be gone, not merely joined by the stereo one.
    EXPECT_FALSE(driver.has_text("130 bits"));
}

// Digits are set directly in the state; the table mode goes through the combo, whose label then
// reads the chosen mode.
TEST_F(SettingsColumn, TwoDigitsSpreadTable) {
    state.settings.digits = 2;
    driver.click("sequential", ui::WidgetKind::Combo);
    driver.click("spread", ui::WidgetKind::Selectable);
    EXPECT_EQ(state.settings.lut, LutMode::Spread);
    EXPECT_TRUE(driver.find("spread", ui::WidgetKind::Combo).has_value());
    EXPECT_TRUE(has_texts({"Range  00 to 99", "000  ->  0", "001  ->  1", "010  ->  3",
                           "011  ->  4", "...", "111  ->  9", "8 entries into 10 payload values"}));
    EXPECT_FALSE(shows_note());
}

// Six digits give 65536 entries, so 60000 is a valid probe, shown in 16 bits. At five digits only
// 0 to 8191 exist, so the probe is cut to 8191. Going back to six keeps 8191 and does not restore
// 60000.
TEST_F(SettingsColumn, ProbeIsClampedWhenTheTableShrinksAndDoesNotGrowBack) {
    state.settings.digits = 6;
    state.lut_probe = 60000;
    driver.frame(2);
    EXPECT_TRUE(driver.has_text("1110101001100000  ->  60000"));
    state.settings.digits = 5;
    driver.frame(2);
    EXPECT_EQ(state.lut_probe, 8191U);
    EXPECT_EQ(drag_value(2).value, "8191");
    const std::vector<std::string> texts = driver.texts();
    // With the probe clamped to the last index, its row repeats the table's last row.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "1111111111111  ->  8191"), 2);
    state.settings.digits = 6;
    driver.frame(2);
    EXPECT_EQ(state.lut_probe, 8191U);
}

// Every field differs from its default before the button is pressed, so the test fails if any one
// of them is missed.
TEST_F(SettingsColumn, DefaultRestoresAllFiveSettings) {
    state.settings = Settings{
        .step_hz = 0.5, .frame_secs = 2.0, .digits = 3, .lut = LutMode::Spread, .stereo = true};
    driver.frame(2);
    driver.click("Default");
    EXPECT_EQ(state.settings, Settings{});
    EXPECT_TRUE(driver.has_text("Range  00000 to 99999"));
}

// A 33 Hz step at 1 s needs 33 × 250000 = 8250000 samples, past the 8000000 limit. The error takes
// the place of the plan rows, the listing, the note and the lookup-table header.
TEST_F(SettingsColumn, FrameTooLongReplacesPlanWithRedTextUntilMended) {
    driver.type_value(drag_value(0), "33");
    EXPECT_EQ(state.settings.step_hz, 33.0);
    const std::string failure =
        "a frame of 8250000 samples is outside the supported 1 to 8000000; use a larger step "
        "or a smaller range";
    ASSERT_TRUE(driver.has_text(failure));
    for (const ui::TextRecord& record : driver.last().texts) {
        if (record.text == failure) {
            EXPECT_EQ(record.color, failure_colour);
        }
    }
    EXPECT_FALSE(driver.has_text("Chunk"));
    EXPECT_FALSE(driver.has_text("..."));
    EXPECT_FALSE(shows_note());
    EXPECT_FALSE(driver.find("Lookup table").has_value());

    // 32 × 250000 is exactly 8000000, the top of the allowed range, so the plan comes back.
    driver.type_value(drag_value(0), "32");
    EXPECT_EQ(state.settings.step_hz, 32.0);
    EXPECT_FALSE(driver.has_text_containing("a frame of"));
    EXPECT_TRUE(has_texts({"13 bits", "8192 entries into 10000 payload values"}));
}

// Typed values are clamped: the step to 0.001 to 1000, the frame length to 0.05 to 120. Settings
// go back to defaults after each case, so no case starts from an earlier clamp.
TEST_F(SettingsColumn, TypedValuesAreHeldInsideTheirRanges) {
    struct Case {
        std::size_t drag;
        const char* typed;
        double Settings::*field;
        double held;
    };
    const Case cases[] = {
        {0, "5000", &Settings::step_hz, 1000.0},
        {0, "0", &Settings::step_hz, 0.001},
        {1, "500", &Settings::frame_secs, 120.0},
        {1, "0.01", &Settings::frame_secs, 0.05},
    };
    for (const Case& c : cases) {
        driver.type_value(drag_value(c.drag), c.typed);
        EXPECT_EQ(state.settings.*c.field, c.held) << c.typed;
        state.settings = Settings{};
        driver.frame(2);
    }
    // The probe is clamped to the last table index (8191 at five digits), not to the payload
    // range.
    driver.type_value(drag_value(2), "99999");
    EXPECT_EQ(state.lut_probe, 8191U);
}

// With the listing closed, its probe drag value disappears and only step and frame length remain.
// The plan rows stay on view.
TEST_F(SettingsColumn, ClosingTheListingHidesItAndKeepsTheProbe) {
    state.lut_probe = 42;
    driver.frame();
    driver.click("Lookup table", ui::WidgetKind::Collapsing);
    EXPECT_FALSE(driver.get("Lookup table", ui::WidgetKind::Collapsing).selected);
    EXPECT_FALSE(driver.has_text("8192 entries into 10000 payload values"));
    EXPECT_FALSE(driver.has_text("..."));
    EXPECT_EQ(driver.widgets(ui::WidgetKind::DragValue).size(), 2U);
    EXPECT_TRUE(driver.has_text("13 bits"));  // the plan stays on view

    driver.click("Lookup table", ui::WidgetKind::Collapsing);
    // 42 is 101010 in binary, padded to 13 bits, and its payload padded to four digits.
    EXPECT_TRUE(driver.has_text("0000000101010  ->  0042"));
    EXPECT_EQ(state.lut_probe, 42U);
}

}  // namespace
}  // namespace chirpex
