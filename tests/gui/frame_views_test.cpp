/*
 * Checks how planned and analysed tones become row labels and table cells, then drives the Frame
 * and Heard cards through a scripted UI. The first tests feed single ToneRecords or ToneReports
 * through plan_tone_rows, analysis_tone_rows and tone_table_cells and compare the strings they
 * produce. One test encodes and decodes a real message, then lines the analysed rows up with the
 * planned ones. The card tests share a fixture whose `index` member is handed to the card on every
 * frame, so clicks and typed values land there. Every check reads the driver's record of the last
 * frame drawn.
 */
#include "gui/frame_views.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/framing.h"
#include "codec/lut.h"
#include "codec/plan.h"
#include "gui/toolkit/toolkit.h"
#include "gui/toolkit/ui_driver.h"

namespace chirpex {
namespace {

FramePlan plan_of(const Settings& settings) {
    // Records a test failure when the settings cannot be planned.
    Result<FramePlan> plan = plan_for_settings(settings);
    EXPECT_TRUE(plan.ok());
    return std::move(plan).value();
}

const Settings kDefaults{};
// With 0.25 as the first field, tone 13 is shown as 3.25 Hz (13 × 0.25) in the cases below.
const Settings kQuarterHz{0.25, 1.0, 5, LutMode::Sequential, false};

TEST(ToneRowLabels, PlannedTonesNameToneSlotHzAndChunk) {
    struct Case {
        Settings settings;
        ToneRecord record;
        const char* label;
    };
    const Case cases[] = {
        {kDefaults, {0, 1, 2345, 2345, 12345}, "12345  slot 1  12345 Hz  chunk 0100100101001"},
        {kDefaults, {1, 0, 7, 7, 7}, "00007  slot 0  7 Hz  chunk 0000000000111"},
        {kQuarterHz, {0, 0, 13, 13, 13}, "00013  slot 0  3.25 Hz  chunk 0000000001101"},
    };
    for (const Case& c : cases) {
        // The label pads the tone to five digits (7 becomes 00007), then gives the slot, the Hz
        // and the chunk in 13 bits (7 is 0000000000111).
        const std::vector<ToneRow> rows = plan_tone_rows({c.record}, plan_of(c.settings));
        ASSERT_EQ(rows.size(), 1U);
        // In every case here a planned row carries level 1.0 and heard true.
        EXPECT_EQ(rows[0], (ToneRow{c.label, c.record.channel, c.record.tone, 1.0F, true}));
    }
}

TEST(ToneRowLabels, AnalysedSlotsAddTheLevelOrSaySilent) {
    const FramePlan plan = plan_of(kDefaults);
    struct Case {
        ToneReport report;
        const char* label;
    };
    const Case cases[] = {
        {{0, 0.87, 1, 2345, 12345, true},
         "12345  slot 1  12345 Hz  chunk 0100100101001  level 0.87"},
        {{0, 1.0, 1, 2345, 12345, true},
         "12345  slot 1  12345 Hz  chunk 0100100101001  level 1.00"},
        {{1, 0.3, 9, 0, 90000, true}, "90000  slot 9  90000 Hz  chunk 0000000000000  level 0.30"},
        // A payload beyond the table's last chunk is shown as the chunk it decodes to.
        {{0, 0.5, 0, 9999, 9999, true}, "09999  slot 0  9999 Hz  chunk 1111111111111  level 0.50"},
        {{0, 0.04, 3, 17, 30017, false}, "slot 3 silent"},
    };
    for (const Case& c : cases) {
        // Present reports add the level with two decimals (0.87, 1.00, 0.30). An absent one
        // shrinks to "slot N silent", with no tone or chunk.
        const std::vector<ToneRow> rows = analysis_tone_rows({c.report}, plan);
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(rows[0].label, c.label);
        EXPECT_EQ(rows[0].channel, c.report.channel);
        EXPECT_EQ(rows[0].tone, c.report.tone);
        // The report's double is narrowed to float before comparing, because that is what the row
        // holds.
        EXPECT_EQ(rows[0].level, static_cast<float>(c.report.level));
        EXPECT_EQ(rows[0].heard, c.report.present);
    }
}

// Encoded and decoded again, every frame's analysed rows match its planned rows: same order,
// channels and tones, and the chunk the decoder's payload maps back to, through a spread table
// whose payloads differ from their chunks.
TEST(ToneRows, DecodedFramesShowThePlannedTonesInOrder) {
    // A spread table makes payloads differ from their chunks, so the label check below shows the
    // decoder's payload is mapped back through the table.
    const FramePlan plan = plan_of(Settings{1.0, 1.0, 3, LutMode::Spread, true});
    BitList bits(200);
    // Mixed bits: bit i is 1 when 7i + i/5 is a multiple of 3, for example i = 0, 3 and 5 (35 + 1
    // = 36). Uniform bits would give the same chunk everywhere.
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (i * 7 + i / 5) % 3 == 0;
    const FramedMessage framed = frame_message(plan, bits);
    ASSERT_EQ(framed.frames.size(), 2U);
    // Keeps the last frame short, so that frame has empty slots for the decoder to report as
    // silent.
    ASSERT_LT(framed.frames[1].size(), 20U);

    // One progress counter serves both the encode and the decode.
    ProgressCounter progress{0};
    Result<SampleList> samples = encode_frames(plan, framed.frames, progress);
    ASSERT_TRUE(samples.ok());
    Result<DecodeReport> report = decode_samples(plan, *samples, progress);
    ASSERT_TRUE(report.ok()) << report.error();
    // The loop below pairs frames by index, so the counts must agree.
    ASSERT_EQ(report->frames.size(), framed.frames.size());

    for (std::size_t f = 0; f < framed.frames.size(); ++f) {
        const std::vector<ToneRow> planned = plan_tone_rows(framed.frames[f], plan);
        const std::vector<ToneRow> heard = analysis_tone_rows(report->frames[f], plan);
        ASSERT_EQ(planned.size(), framed.frames[f].size());
        // The last frame's empty slots are analysed too and come out silent.
        std::size_t matched = 0;
        for (const ToneRow& row : heard) {
            if (!row.heard) {
                // rfind at position 0 is a prefix test: silent rows must start with "slot ".
                EXPECT_EQ(row.label.rfind("slot ", 0), 0U) << row.label;
                continue;
            }
            ASSERT_LT(matched, planned.size());
            // Heard rows are matched in order against the planned ones, so a swapped pair fails on
            // channel or tone.
            const ToneRow& want = planned[matched++];
            EXPECT_EQ(row.channel, want.channel);
            EXPECT_EQ(row.tone, want.tone);
            // The heard label must be the planned label followed by "  level ": two spaces,
            // "level" and one space, which is 8 characters. Only the level value after it may
            // differ.
            EXPECT_EQ(row.label.substr(0, want.label.size() + 8), want.label + "  level ");
        }
        // Together with the ASSERT_LT above, this means each planned tone was heard once and no
        // extra heard row appeared.
        EXPECT_EQ(matched, planned.size());
    }
}

TEST(ToneTable, CellsSplitTheToneIntoSlotAndPaddedPayload) {
    struct Case {
        Settings settings;
        ToneRow row;
        ToneTableCells cells;
    };
    const Case cases[] = {
        {kDefaults, {"", 0, 12345, 1.0F, true}, {"L", "1", "1:2345", "12345", "0100100101001"}},
        {kDefaults, {"", 1, 30007, 0.02F, false}, {"R", "3", "3:0007", "30007", ""}},
        {kDefaults, {"", 5, 0, 1.0F, true}, {"R", "0", "0:0000", "0", "0000000000000"}},
        {kQuarterHz, {"", 0, 13, 1.0F, true}, {"L", "0", "0:0013", "3.25", "0000000001101"}},
        {Settings{1.0, 1.0, 2}, {"", 0, 97, 1.0F, true}, {"L", "9", "9:7", "97", "111"}},
    };
    // Tone 12345 splits into slot 1 and payload "2345", padded to four digits. Channel 0 shows L,
    // while channels 1 and 5 show R, and a silent row has an empty chunk cell. With Settings{1.0,
    // 1.0, 2}, tone 97 splits into slot 9 and a one-digit payload 7, with chunk 111.
    for (const Case& c : cases) {
        const ToneTableCells cells = tone_table_cells(c.row, plan_of(c.settings));
        EXPECT_EQ(cells.ch, c.cells.ch);
        EXPECT_EQ(cells.slot, c.cells.slot);
        EXPECT_EQ(cells.frequency, c.cells.frequency);
        EXPECT_EQ(cells.hz, c.cells.hz);
        // The tone is logged so that a failing case can be told apart.
        EXPECT_EQ(cells.chunk, c.cells.chunk) << c.row.tone;
    }
}

using test::UiDriver;
using ui::WidgetKind;

// The exact colour expected for the muted "frequency" header and the "silent" cell.
constexpr ui::Color kMuted = ui::rgb(0x8A92A0);

// An encoding as the "Frame" card reads it: the plan and the framed message.
EncodeOutcome encoding_of(const FramePlan& plan, std::size_t bit_count) {
    EncodeOutcome outcome;
    outcome.plan = plan;
    // Only the plan and the frames are set, from all-ones bits; the card reads nothing else.
    outcome.framed = frame_message(plan, BitList(bit_count, 1));
    return outcome;
}

class FrameCards : public ::testing::Test {
  protected:
    void draw_encoded(const EncodeOutcome& encoded) {
        const std::uint64_t count = encoded.framed.frames.size();
        // `encoded` is captured by reference and `index` through `this`: the outcome must outlive
        // the drawing, and the card's navigation writes straight into the fixture.
        driver.set_card([this, &encoded, count](ui::Ui& ui) {
            encoded_frame_card(ui, index, count, encoded, encoded.plan);
        });
        driver.frame(2);
    }
    // Line paints in the last frame, which the tests count as one per tone row.
    std::size_t bars() const { return driver.paints(ui::PaintKind::Line).size(); }
    ui::WidgetRecord number() const {
        const std::vector<ui::WidgetRecord> drags = driver.widgets(WidgetKind::DragValue);
        EXPECT_EQ(drags.size(), 1U);
        // Returns an empty record when no DragValue was drawn, after the expectation above has
        // already failed.
        return drags.empty() ? ui::WidgetRecord{} : drags[0];
    }
    // True when `cells` appear one after another among the texts of the last frame.
    bool has_run(const std::vector<std::string>& cells) const {
        const std::vector<std::string> texts = driver.texts();
        // Matches only when the cells sit next to each other in this order.
        return std::search(texts.begin(), texts.end(), cells.begin(), cells.end()) != texts.end();
    }

    UiDriver driver;
    // Zero-based; the number widget shows it one-based.
    std::uint64_t index = 0;
};

TEST_F(FrameCards, OneFrameHasNowhereToGo) {
    // Zero bits still frame into a single frame, leaving nowhere to navigate.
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
    // Prev may touch the number (the +1 above), but Next must start strictly after the number
    // ends.
    EXPECT_LT(number().rect.max.x, driver.get("Next").rect.min.x);
}

TEST_F(FrameCards, NavigationStaysWithinTheFrames) {
    // 320 bits make 25 chunks: frames of 10, 10 and 5 tones.
    const EncodeOutcome encoded = encoding_of(plan_of(kDefaults), 320);
    // The steps' indices and bar counts assume these three frames.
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
    // Typed numbers are one-based and clamped to the frames: 0 goes to the first, 99 to the last
    // and 2 to index 1. Next on the last frame leaves the index unchanged.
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
        // Redraws once so the checks see what the action did.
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
    // Slot 3 with payload 0 is expected as "3:0000" with an all-zero chunk.
    encoded.framed.frames = {{ToneRecord{0, 1, 2345, 2345, 12345}, ToneRecord{0, 3, 0, 0, 30000}}};
    draw_encoded(encoded);
    const ui::WidgetRecord section = driver.get("Tone list", WidgetKind::Collapsing);
    EXPECT_FALSE(section.selected);
    // Closed at first, so no table header is drawn.
    EXPECT_FALSE(driver.has_text("frequency"));

    driver.click(section);
    driver.frame();
    EXPECT_TRUE(driver.get("Tone list", WidgetKind::Collapsing).selected);
    EXPECT_TRUE(has_run({"ch", "slot", "frequency", "Hz", "chunk"}));
    EXPECT_TRUE(has_run({"L", "1", "1:2345", "12345", "0100100101001"}));
    EXPECT_TRUE(has_run({"L", "3", "3:0000", "30000", "0000000000000"}));
    for (const ui::TextRecord& t : driver.last().texts) {
        if (t.text == "frequency") {
            EXPECT_TRUE(t.color == kMuted);
        }
        // The padded payload, Hz and chunk cells are the only ones checked for the monospace font
        // at 12.5.
        if (t.text == "1:2345" || t.text == "12345" || t.text == "0100100101001") {
            EXPECT_EQ(t.family, ui::Family::Monospace) << t.text;
            EXPECT_EQ(t.size, 12.5F) << t.text;
        }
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
    // Read without a further frame call after the click.
    EXPECT_EQ(index, 1U);

    driver.click("Tone list", WidgetKind::Collapsing);
    driver.frame();
    // Tone 20017 becomes slot 2 and payload 0017, and "silent" takes the chunk's place.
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
