// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/tone_rows.h"

#include <gtest/gtest.h>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/framing.h"
#include "codec/plan.h"
#include "plan_support.h"

namespace chirpex {
namespace {

const Settings kDefaults{};
// A quarter-hertz step, so hertz differ from tone numbers: tone 13 is 3.25 Hz.
const Settings kQuarterHz{0.25, 1.0, 5, LutMode::Sequential, false};

// The label is the tone padded to the digit count, then its slot (the first digit), tone × step in
// hertz, and the chunk in binary at the chunk width: 2345 is 0100100101001 in 13 bits. Planned
// rows are always heard at level 1.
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
        const std::vector<ToneRow> rows = plan_tone_rows({c.record}, plan_of(c.settings));
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(rows[0], (ToneRow{c.label, c.record.channel, c.record.tone, 1.0F, true}));
    }
}

// Heard slots append the level with two decimals (0.3 reads 0.30). A slot not present reads only
// "slot N silent", whatever its level or payload.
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
        const std::vector<ToneRow> rows = analysis_tone_rows({c.report}, plan);
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(rows[0].label, c.label);
        EXPECT_EQ(rows[0].channel, c.report.channel);
        EXPECT_EQ(rows[0].tone, c.report.tone);
        EXPECT_EQ(rows[0].level, static_cast<float>(c.report.level));
        EXPECT_EQ(rows[0].heard, c.report.present);
    }
}

// Encoded and decoded again, every frame's analysed rows match its planned rows: same order,
// channels and tones, and the chunk the decoder's payload maps back to, through a spread table
// whose payloads differ from their chunks.
TEST(ToneRows, DecodedFramesShowThePlannedTonesInOrder) {
    // Three digits on a spread table and stereo: ten slots on two channels make up to 20 tones a
    // frame.
    const FramePlan plan = plan_of(Settings{1.0, 1.0, 3, LutMode::Spread, true});
    BitList bits(200);
    // A fixed mix of ones and zeros, so the test is repeatable.
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (i * 7 + i / 5) % 3 == 0;
    const FramedMessage framed = frame_message(plan, bits);
    ASSERT_EQ(framed.frames.size(), 2U);
    // A last frame short of 20 tones leaves slots empty, and these must still show up in the
    // analysis as silent rows.
    ASSERT_LT(framed.frames[1].size(), 20U);

    ProgressCounter progress{0};
    Result<SampleList> samples = encode_frames(plan, framed.frames, progress);
    ASSERT_TRUE(samples.ok());
    Result<DecodeReport> report = decode_samples(plan, *samples, progress);
    ASSERT_TRUE(report.ok()) << report.error();
    ASSERT_EQ(report->frames.size(), framed.frames.size());

    for (std::size_t f = 0; f < framed.frames.size(); ++f) {
        const std::vector<ToneRow> planned = plan_tone_rows(framed.frames[f], plan);
        const std::vector<ToneRow> heard = analysis_tone_rows(report->frames[f], plan);
        ASSERT_EQ(planned.size(), framed.frames[f].size());
        // The last frame's empty slots are analysed too and come out silent.
        std::size_t matched = 0;
        for (const ToneRow& row : heard) {
            if (!row.heard) {
                EXPECT_EQ(row.label.rfind("slot ", 0), 0U) << row.label;
                continue;
            }
            ASSERT_LT(matched, planned.size());
            const ToneRow& want = planned[matched++];
            EXPECT_EQ(row.channel, want.channel);
            EXPECT_EQ(row.tone, want.tone);
            // The heard label must be the planned label followed by "  level " (8 characters), so
            // the decoded chunk matches the planned one.
            EXPECT_EQ(row.label.substr(0, want.label.size() + 8), want.label + "  level ");
        }
        EXPECT_EQ(matched, planned.size());
    }
}

// Channel 0 is L and any other channel is R (5 gives R). The slot is the tone's first digit, and
// the frequency cell pairs the slot with the payload padded to the remaining digits. The hz cell
// is tone × step, and the chunk is left empty for silent rows.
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
    for (const Case& c : cases) {
        const ToneTableCells cells = tone_table_cells(c.row, plan_of(c.settings));
        EXPECT_EQ(cells.ch, c.cells.ch);
        EXPECT_EQ(cells.slot, c.cells.slot);
        EXPECT_EQ(cells.frequency, c.cells.frequency);
        EXPECT_EQ(cells.hz, c.cells.hz);
        EXPECT_EQ(cells.chunk, c.cells.chunk) << c.row.tone;
    }
}

}  // namespace
}  // namespace chirpex
