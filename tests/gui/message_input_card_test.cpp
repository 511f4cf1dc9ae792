// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/message_input_card.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/jobs.h"
#include "gui/labels.h"
#include "gui/toolkit/ui_driver.h"

namespace chirpex {
namespace {

// Checks the one-line size estimate against a table of bit counts and settings, then drives the
// message input card through a headless UI driver one frame at a time. The fixture owns a
// WindowState whose platform answers every open-file request from the test's `answer`, counting
// the calls in `dialogs` and keeping each filter it was asked for. The card also gets a `busy`
// flag that the tests flip. Each test changes the card through clicks, typing or direct edits of
// `state.settings`, then reads back the drawn texts, the encode button's enabled state,
// `state.status` and the decoded `state.input_bits`. Chosen files live in a fresh temporary
// directory, which TearDown removes only after any encoding worker has finished.
TEST(EstimateLine, CountsEndMarkerFramesSecondsAndSampleBytes) {
    struct Case {
        std::uint64_t bits;
        Settings settings;
        const char* line;
    };
    // Rows come in pairs that bracket a step. From 12 to 13 bits the count goes from one chunk to
    // two, and from 129 to 130 bits it goes from 10 chunks in one frame to 11 chunks in two. The
    // same 130 bits in stereo fit one frame, yet the size is still 1 MB, as it is for two mono
    // frames.
    const Case cases[] = {
        {40, Settings{}, "40 bits, 4 chunks, 1 frames, 1 s, about 0.5 MB as WAV"},
        {0, Settings{}, "0 bits, 1 chunks, 1 frames, 1 s, about 0.5 MB as WAV"},
        {130, Settings{}, "130 bits, 11 chunks, 2 frames, 2 s, about 1 MB as WAV"},
        {130, Settings{.stereo = true}, "130 bits, 11 chunks, 1 frames, 1 s, about 1 MB as WAV"},
        // The end marker alone opens a new chunk when the message fills whole chunks.
        {12, Settings{}, "12 bits, 1 chunks, 1 frames, 1 s, about 0.5 MB as WAV"},
        {13, Settings{}, "13 bits, 2 chunks, 1 frames, 1 s, about 0.5 MB as WAV"},
        {129, Settings{}, "129 bits, 10 chunks, 1 frames, 1 s, about 0.5 MB as WAV"},
        {24, Settings{.step_hz = 0.2, .frame_secs = 5.0},
         "24 bits, 2 chunks, 1 frames, 5 s, about 0.5 MB as WAV"},
        {3, Settings{.digits = 2}, "3 bits, 2 chunks, 1 frames, 1 s, about 0.016 MB as WAV"},
    };
    for (const Case& c : cases) {
        Result<FramePlan> plan = plan_for_settings(c.settings);
        // plan_for_settings can refuse settings, and ASSERT_TRUE ends the test here, so `*plan` is
        // never read from a failed Result.
        ASSERT_TRUE(plan.ok()) << plan.error();
        EXPECT_EQ(estimate_line(c.bits, *plan), c.line);
    }
}

// The editors are found by these hint texts, which the driver still matches after an editor holds
// text.
constexpr const char* kTextHint = "Type something to send";
constexpr const char* kIntegerHint = "A whole number, sent as binary(n)";
constexpr const char* kBitsHint = "0 and 1, any length";

// The card through the headless driver, with a fake open dialog.
class MessageInputCard : public ::testing::Test {
  protected:
    void SetUp() override {
        auto platform = std::make_shared<WindowPlatform>();
        // Stands in for the native dialog. It shows nothing: it counts the call, records the
        // filter asked for and returns whatever `answer` holds, so an empty `answer` acts as a
        // cancel.
        platform->open_file = [this](const std::optional<FileFilter>& filter) {
            ++dialogs;
            filters.push_back(filter);
            return answer;
        };
        state.platform = platform;
        state.context = driver.shared_context();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "chirpex-card-XXXXXX").string();
        // mkdtemp fills in the trailing XXXXXX in place and returns null on failure, so the
        // directory name is read back from the modified pattern.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // The callback runs once per driver frame and reads `state` and `busy` through `this`, so
        // a change to either shows on the next frame.
        driver.run_card([this](ui::Ui& ui) { message_input_card(ui, state, busy); });
    }
    void TearDown() override {
        // A test that presses Encode leaves a worker running; waiting up to 30 s for it lets it
        // end before the fixture and its directory go away.
        if (state.worker) state.worker->receiver.wait_for(std::chrono::seconds(30));
        std::filesystem::remove_all(dir);
    }

    // Writes `bytes` verbatim in binary mode. The stream is a temporary that closes at the end of
    // the statement, so the file is complete before any dialog returns its path.
    std::filesystem::path file_with(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Searches only the last frame's texts and returns the first exact match, which carries its
    // colour, size and font family.
    std::optional<ui::TextRecord> text_record(std::string_view text) const {
        for (const ui::TextRecord& record : driver.last().texts) {
            if (record.text == text) return record;
        }
        return std::nullopt;
    }

    bool encode_enabled() const { return driver.get("Encode to audio").enabled; }

    test::UiDriver driver;
    WindowState state;
    // Passed to the card by reference, so setting it takes effect at the next frame.
    bool busy = false;
    int dialogs = 0;
    std::vector<std::optional<FileFilter>> filters;
    // Empty by default, which the fake dialog hands back as a cancel.
    std::optional<std::filesystem::path> answer;
    std::filesystem::path dir;
};

TEST_F(MessageInputCard, TypedTextGivesItsEstimate) {
    EXPECT_TRUE(driver.has_text("Message"));
    // Even the empty message costs one chunk and one frame, as in the second row of the estimate
    // table.
    EXPECT_TRUE(driver.has_text("0 bits, 1 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));
    EXPECT_TRUE(encode_enabled());  // an empty message can be encoded
    const ui::WidgetRecord editor = driver.get(kTextHint, ui::WidgetKind::TextEdit);
    EXPECT_TRUE(editor.multiline);
    EXPECT_TRUE(driver.has_text(kTextHint));  // the hint shows while the editor is empty
    driver.type_into(editor, "Hello");
    EXPECT_EQ(state.text, "Hello");
    EXPECT_FALSE(driver.has_text(kTextHint));
    const std::string line = "40 bits, 4 chunks, 1 frames, 1 s, about 0.5 MB as WAV";
    ASSERT_TRUE(driver.has_text(line));
    // The estimate is drawn muted, unlike a bits error, which is drawn in the failure colour.
    EXPECT_EQ(text_record(line)->color, muted_colour);
    EXPECT_TRUE(encode_enabled());
}

TEST_F(MessageInputCard, EstimateFollowsTheSettingsWithoutRecomputingBits) {
    driver.click("bits", ui::WidgetKind::Selectable);
    driver.type_into(driver.get(kBitsHint, ui::WidgetKind::TextEdit), std::string(130, '1'));
    EXPECT_TRUE(driver.has_text("130 bits, 11 chunks, 2 frames, 2 s, about 1 MB as WAV"));
    // A setting changed on the state takes effect at the next frame, and the estimate changes with
    // no new typing, so the bits already decoded are reused.
    state.settings.stereo = true;
    driver.frame();
    EXPECT_TRUE(driver.has_text("130 bits, 11 chunks, 1 frames, 1 s, about 1 MB as WAV"));
    // Settings that give no plan: no estimate, no encoding; the column says why.
    state.settings.step_hz = 33.0;
    driver.frame();
    EXPECT_FALSE(driver.has_text_containing("bits, "));
    EXPECT_FALSE(driver.has_text_containing("a frame of"));
    // Without a plan there is no estimate line at all, and encoding is off.
    EXPECT_FALSE(encode_enabled());
}

TEST_F(MessageInputCard, BlankIntegerIsAnEmptyMessage) {
    driver.click("integer", ui::WidgetKind::Selectable);
    EXPECT_EQ(state.input_kind, MessageKind::Integer);
    const ui::WidgetRecord editor = driver.get(kIntegerHint, ui::WidgetKind::TextEdit);
    EXPECT_FALSE(editor.multiline);
    // Blanks alone count as no number at all, so the estimate is that of the empty message and
    // encoding stays allowed.
    driver.type_into(editor, "   ");
    EXPECT_EQ(state.integer_text, "   ");
    EXPECT_TRUE(driver.has_text("0 bits, 1 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));
    EXPECT_TRUE(encode_enabled());
    // replace_text rather than type_into, since typing would append to the three blanks; 255
    // becomes 8 bits.
    driver.replace_text(driver.get(kIntegerHint, ui::WidgetKind::TextEdit), "255");
    EXPECT_TRUE(driver.has_text("8 bits, 1 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));
}

TEST_F(MessageInputCard, BadBitsShowTheErrorInRedAndDisableEncodingUntilMended) {
    driver.click("bits", ui::WidgetKind::Selectable);
    const ui::WidgetRecord editor = driver.get(kBitsHint, ui::WidgetKind::TextEdit);
    EXPECT_TRUE(editor.multiline);
    // The third character is no bit, so decoding fails and its error is what the card shows.
    driver.type_into(editor, "10a");
    const std::optional<ui::TextRecord> typed = text_record("10a");
    ASSERT_TRUE(typed.has_value());
    // The typed bits show in a 13-point monospace face, while the error below uses the body text
    // size.
    EXPECT_EQ(typed->size, 13.0F);
    EXPECT_EQ(typed->family, ui::Family::Monospace);
    ASSERT_FALSE(state.input_bits.ok());
    const std::optional<ui::TextRecord> error = text_record(state.input_bits.error());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->color, failure_colour);
    EXPECT_EQ(error->size, ui::body_text_size);
    EXPECT_FALSE(driver.has_text_containing("chunks"));
    EXPECT_FALSE(encode_enabled());

    // The error is copied before the mend, because `state.input_bits` no longer holds it once the
    // bits parse.
    const std::string bad = state.input_bits.error();
    driver.replace_text(editor, "101");
    EXPECT_FALSE(driver.has_text(bad));
    EXPECT_TRUE(driver.has_text("3 bits, 1 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));
    EXPECT_TRUE(encode_enabled());
}

TEST_F(MessageInputCard, EachKindKeepsItsTextAndTheEstimateFollowsTheShownKind) {
    driver.type_into(driver.get(kTextHint, ui::WidgetKind::TextEdit), "Hi");
    driver.click("bits", ui::WidgetKind::Selectable);
    // Switching kind removes the text editor from the frame. The bits editor starts empty, so the
    // estimate falls back to 0 bits.
    EXPECT_FALSE(driver.find(kTextHint).has_value());
    EXPECT_TRUE(driver.has_text("0 bits, 1 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));
    driver.type_into(driver.get(kBitsHint, ui::WidgetKind::TextEdit), "1");
    EXPECT_TRUE(driver.has_text("1 bits, 1 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));

    driver.click("text", ui::WidgetKind::Selectable);
    EXPECT_EQ(driver.get(kTextHint, ui::WidgetKind::TextEdit).value, "Hi");
    // "Hi" is two bytes, or 16 bits. The estimate follows the kind on show, not the one edited
    // last.
    EXPECT_TRUE(driver.has_text("16 bits, 2 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));
    driver.click("bits", ui::WidgetKind::Selectable);
    EXPECT_EQ(driver.get(kBitsHint, ui::WidgetKind::TextEdit).value, "1");
    // Both texts are kept side by side in the state, whichever kind is shown.
    EXPECT_EQ(state.text, "Hi");
    EXPECT_EQ(state.bits_text, "1");
}

TEST_F(MessageInputCard, ChosenFileIsReadAndAnUnreadableOneLeavesTheEarlierInUse) {
    driver.click("file", ui::WidgetKind::Selectable);
    EXPECT_TRUE(driver.has_text("No file chosen"));
    EXPECT_TRUE(driver.has_text("0 bits, 1 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));

    // `answer` is still empty, so the fake dialog cancels: the status stays Ready and no file is
    // chosen.
    driver.click("Choose file");  // cancelled
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(driver.has_text("No file chosen"));
    EXPECT_EQ(state.status, "Ready");

    const std::filesystem::path three = file_with("three.bin", "abc");
    answer = three;
    driver.click("Choose file");
    // The label shows the path, two blanks and the byte count. Three bytes make 24 bits, which
    // need two chunks.
    EXPECT_TRUE(driver.has_text(three.string() + "  (3 bytes)"));
    EXPECT_TRUE(driver.has_text("24 bits, 2 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));

    const std::filesystem::path missing = dir / "missing.bin";
    answer = missing;
    driver.click("Choose file");
    // A failed read sets the status to the path and the system's message, while the label, the
    // estimate and `chosen_file` keep the earlier file.
    EXPECT_EQ(state.status, missing.string() + ": No such file or directory");
    EXPECT_TRUE(driver.has_text(three.string() + "  (3 bytes)"));
    EXPECT_TRUE(driver.has_text("24 bits, 2 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));
    ASSERT_TRUE(state.chosen_file.has_value());
    EXPECT_EQ(state.chosen_file->path, three);

    // Three clicks open three dialogs, whatever each one returned.
    EXPECT_EQ(dialogs, 3);
    // No filter is ever asked for, so any kind of file can be chosen.
    for (const std::optional<FileFilter>& filter : filters) EXPECT_FALSE(filter.has_value());
}

// A path longer than the card is wide wraps, so that its byte count stays in sight.
TEST_F(MessageInputCard, ALongPathKeepsItsByteCountInsideTheCard) {
    // At 500 wide, a path holding a name of 60 or 120 characters cannot fit on one line.
    driver.set_display_size({500, 600});
    driver.click("file", ui::WidgetKind::Selectable);
    // The first name can break at its blanks; the second can only break inside a word.
    const std::string names[] = {"a file whose name has blanks " + std::string(60, 'n') + ".bin",
                                 std::string(120, 'n') + ".bin"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        answer = file_with(name, "abcd");
        driver.click("Choose file");
        const std::string line = answer->string() + "  (4 bytes)";
        const ui::WidgetRecord label = driver.get(line, ui::WidgetKind::Label);
        // The label must end within the 500-pixel display, be taller than two lines of body text,
        // and sit to the right of the Choose file button.
        EXPECT_LE(label.rect.max.x, 500);
        EXPECT_GT(label.rect.height(), 2 * ui::body_text_size) << "the line wraps";
        EXPECT_GT(label.rect.min.x, driver.get("Choose file").rect.max.x);
    }
}

// What can never be a message is refused at once, without reading it to its end or waiting for
// it, and the file chosen before stays in use. 17,436 bytes is the longest message that the
// default settings carry.
TEST_F(MessageInputCard, FilesThatCannotBeMessagesAreRefusedAtOnce) {
    driver.click("file", ui::WidgetKind::Selectable);
    const std::filesystem::path three = file_with("three.bin", "abc");
    answer = three;
    driver.click("Choose file");
    ASSERT_TRUE(state.chosen_file.has_value());

    const std::filesystem::path fifo = dir / "fifo";
    // The FIFO has no writer, so opening it for reading would block. Refusing it as not a regular
    // file is what keeps the click from hanging.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path one_too_many = file_with("17437.bin", std::string(17437, 'x'));
    const std::filesystem::path huge = file_with("huge.bin", "");
    // 600 << 20 is 600 MiB. resize_file extends the empty file with a hole, so the size bound is
    // checked without writing that much.
    std::filesystem::resize_file(huge, std::uintmax_t{600} << 20);  // sparse: costs no disk
    const std::string too_long =
        ": the file is longer than the 17436 bytes that these settings "
        "can encode";
    const struct {
        std::filesystem::path file;
        std::string status;
    } cases[] = {
        {"/dev/zero", "/dev/zero: not a regular file"},
        {fifo, fifo.string() + ": not a regular file"},  // nobody writes it: opening it would wait
        {one_too_many, one_too_many.string() + too_long},
        {huge, huge.string() + too_long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        answer = c.file;
        driver.click("Choose file");
        // A refusal sets only the status; `chosen_file` and the 24-bit estimate from three.bin
        // stay as they were.
        EXPECT_EQ(state.status, c.status);
        ASSERT_TRUE(state.chosen_file.has_value());
        EXPECT_EQ(state.chosen_file->path, three);
        EXPECT_TRUE(driver.has_text("24 bits, 2 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));
    }

    // The longest message still fits; the bound is that of the settings in force, which at
    // four digits carry more (the command line encodes it there too).
    const std::filesystem::path longest = file_with("17436.bin", std::string(17436, 'x'));
    answer = longest;
    driver.click("Choose file");
    EXPECT_TRUE(driver.has_text(longest.string() + "  (17436 bytes)"));
    // The bound comes from `state.settings` at the moment of the click, so raising digits to 4
    // lets the 17,437-byte file through.
    state.settings.digits = 4;
    answer = one_too_many;
    driver.click("Choose file");
    EXPECT_TRUE(driver.has_text(one_too_many.string() + "  (17437 bytes)"));
    // At six digits the bound falls to 2,139 bytes, so even the 17,436-byte file is refused.
    state.settings.digits = 6;
    answer = longest;
    driver.click("Choose file");
    EXPECT_EQ(state.status, longest.string() +
                                ": the file is longer than the 2139 bytes that these settings "
                                "can encode");
}

// What is typed or pasted reaches the message byte for byte: characters beyond the 16-bit range,
// a flag made of two regional indicators, a letter with a combining accent. The bytes are UTF-8
// as Python's encoder writes these texts, spelled out so that nothing here encodes them.
TEST_F(MessageInputCard, EveryTypedOrPastedCharacterReachesTheMessageAsItsUtf8Bytes) {
    struct Case {
        const char* name;
        std::string text;
        bool paste;
    };
    const std::string party = "smile \xF0\x9F\x98\x80 party \xF0\x9F\x8E\x89 end";
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // regional indicators D, E
    const std::string accent = "cafe\xCC\x81 ";                   // e, combining acute
    // Each text is tried both pasted and typed, since the two reach the editor through different
    // driver calls.
    const Case cases[] = {
        {"pasted emoji", party, true},   {"typed emoji", party, false},
        {"pasted flag", flag, true},     {"typed flag", flag, false},
        {"pasted accent", accent, true}, {"typed accent", accent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::WidgetRecord editor = driver.get(kTextHint, ui::WidgetKind::TextEdit);
        // Clears the editor between cases. paste and type name no editor, so each case relies on
        // them reaching the one just cleared.
        driver.replace_text(editor, "");
        if (c.paste) {
            driver.paste(c.text);
        } else {
            driver.type(c.text);
        }
        EXPECT_EQ(state.text, c.text);
        ASSERT_TRUE(state.input_bits.ok()) << state.input_bits.error();
        BitList expected;
        // Builds the expected bits eight per byte, most significant first; for example, the byte
        // 0x41 gives 0,1,0,0,0,0,0,1.
        for (const char byte : c.text) {
            for (int shift = 7; shift >= 0; --shift) {
                expected.push_back((static_cast<unsigned char>(byte) >> shift) & 1U);
            }
        }
        EXPECT_EQ(*state.input_bits, expected);
        // The estimate counts eight bits per byte, so its figure is eight times the byte length,
        // not the character count.
        EXPECT_TRUE(driver.has_text_containing(std::to_string(8 * c.text.size()) + " bits, "));
    }
}

// In a window of its smallest size, a word longer than the editor's line is broken by the layout;
// the cursor still steps over one character of the text per key, across the break too.
TEST_F(MessageInputCard, TheCursorStepsOneCharacterAtATimeAcrossAWrappedWord) {
    driver.set_display_size({900, 600});
    driver.frame(2);
    std::string word;
    // Fifteen repeats of ten letters make one word of 150 characters, with no blank where the
    // layout could break it.
    for (int i = 0; i < 15; ++i) word += "abcdefghij";
    driver.type_into(driver.get(kTextHint, ui::WidgetKind::TextEdit), word);
    ASSERT_EQ(state.text, word);
    const std::string shown = driver.get(kTextHint, ui::WidgetKind::TextEdit).shown;
    // The shown text carries the line break the layout added, unlike `state.text`, which proves
    // that the word wrapped.
    ASSERT_NE(shown.find('\n'), std::string::npos) << "the word is not broken: " << shown;
    // From the end of the 150 characters, 100 presses of Left leave the cursor after the 50th, so
    // "#" must land at index 50. Any step that skipped or repeated a character at the break would
    // move it.
    driver.press(test::Key::End, true);
    for (int i = 0; i < 100; ++i) driver.press(test::Key::Left);
    driver.type("#");
    EXPECT_EQ(state.text, word.substr(0, 50) + "#" + word.substr(50));
}

TEST_F(MessageInputCard, PathsThatAreNotUtf8AreShownWithReplacementCharacters) {
    driver.click("file", ui::WidgetKind::Selectable);
    // The file's name holds a byte that is not valid UTF-8, and the file is still read: 2 bytes.
    answer = file_with("bad\xFFname", "xy");
    driver.click("Choose file");
    // In the label, the bad byte shows as the three UTF-8 bytes of the replacement character.
    EXPECT_TRUE(driver.has_text((dir / "bad\xEF\xBF\xBDname").string() + "  (2 bytes)"));
    answer = dir / "gone\xFE";
    driver.click("Choose file");
    // The status line for a missing file gets the same replacement.
    EXPECT_EQ(state.status, (dir / "gone\xEF\xBF\xBD").string() + ": No such file or directory");
}

TEST_F(MessageInputCard, EncodeIsDisabledWhileAJobRunsAndStartsOneOtherwise) {
    driver.type_into(driver.get(kTextHint, ui::WidgetKind::TextEdit), "Hi");
    busy = true;
    // `busy` is read on the next frame, so a frame is drawn before the button is checked.
    driver.frame();
    EXPECT_FALSE(encode_enabled());
    driver.click("Encode to audio");
    // Clicking a disabled button starts no worker.
    EXPECT_FALSE(state.worker.has_value());
    // The editors and the file button stay usable meanwhile.
    driver.type_into(driver.get(kTextHint, ui::WidgetKind::TextEdit), "!");
    // "Hi" plus "!" is three bytes, or 24 bits, so typing still reaches the message while a job
    // runs.
    EXPECT_TRUE(driver.has_text("24 bits, 2 chunks, 1 frames, 1 s, about 0.5 MB as WAV"));
    driver.click("file", ui::WidgetKind::Selectable);
    EXPECT_TRUE(driver.get("Choose file").enabled);
    // Switching back to text makes the encode below send the typed message.
    driver.click("text", ui::WidgetKind::Selectable);

    busy = false;
    driver.frame();
    EXPECT_TRUE(encode_enabled());
    driver.click("Encode to audio");
    ASSERT_TRUE(state.worker.has_value());
    EXPECT_STREQ(state.worker->label, "Encoding");
}

}  // namespace
}  // namespace chirpex
