// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "codec/bits.h"
#include "gui/audio_source_card.h"
#include "gui/decoded_message_card.h"
#include "gui/jobs.h"
#include "gui/toolkit/toolkit.h"
#include "gui/toolkit/ui_driver.h"

namespace chirpex {
namespace {

using test::UiDriver;
using ui::WidgetKind;

// The colours the cards are checked against: warning and failure lines, the green bit count, and
// the muted summary line; the tests compare recorded text colours with these, never with literals.
constexpr ui::Color kFailure = ui::rgb(0xF07878);
constexpr ui::Color kBitCount = ui::rgb(0x84CDA0);
constexpr ui::Color kMuted = ui::rgb(0x8A92A0);

// Waits for the running job's one message; fails the test after a generous timeout.
WorkerMessage finish_job(WindowState& state) {
    // EXPECT rather than ASSERT because the function returns a value; without a job it hands back
    // a Failed message, so the caller's holds_alternative check fails the test instead of reading
    // an empty optional.
    EXPECT_TRUE(state.worker.has_value());
    if (!state.worker) return Failed{"no job"};
    std::future<WorkerMessage>& receiver = state.worker->receiver;
    // The wait is bounded so that a job that never answers shows up as a failed check rather than
    // passing silently.
    EXPECT_EQ(receiver.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    WorkerMessage message = receiver.get();
    // Dropping the worker leaves the state idle, as the window leaves it after taking the message;
    // later clicks only start a job while state.worker is empty.
    state.worker.reset();
    return message;
}

// Each test gets a WindowState whose only platform hook is a fake open-file dialog, plus a scratch
// directory for files the dialog can answer with.
class AudioCards : public ::testing::Test {
  protected:
    void SetUp() override {
        auto platform = std::make_shared<WindowPlatform>();
        // The fake counts every dialog, keeps the filter it was given and answers with
        // dialog_answer; while that is nullopt, the dialog behaves as if it were cancelled.
        platform->open_file = [this](const std::optional<FileFilter>& filter) {
            ++dialogs_shown;
            last_filter = filter;
            return dialog_answer;
        };
        state.platform = platform;
        state.context = driver.shared_context();
        // The process id in the name keeps test processes that run at the same time apart;
        // TearDown removes the directory with everything in it.
        temp_dir = std::filesystem::temp_directory_path() /
                   ("chirpex_audio_cards_" + std::to_string(::getpid()));
        std::filesystem::create_directories(temp_dir);
    }
    void TearDown() override { std::filesystem::remove_all(temp_dir); }

    // Both cards as the central panel draws them in the "Audio to binary" direction.
    void draw(bool busy = false) {
        // The decoded card is drawn only once a decoding is held, so tests that have not taken one
        // see the source card alone.
        driver.run_card([this, busy](ui::Ui& ui) {
            audio_source_card(ui, state, busy);
            if (state.decoded) decoded_message_card(ui, *state.decoded);
        });
    }

    // Encodes `text` with the window's own job and keeps the outcome as the window would.
    void encode(const std::string& text) {
        // The input bits are recomputed from the new text before the job starts, so the job
        // encodes this text and not the bits of an earlier one.
        state.text = text;
        recompute_input_bits(state);
        start_encoding(state);
        WorkerMessage message = finish_job(state);
        ASSERT_TRUE(std::holds_alternative<EncodeOutcome>(message));
        // Holding the outcome in state.encoded is what makes the source card offer "Use the
        // encoded audio".
        state.encoded = std::get<EncodeOutcome>(std::move(message));
    }

    void take_decoding() {
        WorkerMessage message = finish_job(state);
        ASSERT_TRUE(std::holds_alternative<DecodeOutcome>(message))
            << std::get<Failed>(message).text;
        state.decoded = std::get<DecodeOutcome>(std::move(message));
    }

    // Exactly one text field is expected; when there is none, an empty string is returned so the
    // test goes on to its own checks.
    std::string field_text() const {
        const std::vector<ui::WidgetRecord> fields = driver.widgets(WidgetKind::TextEdit);
        EXPECT_EQ(fields.size(), 1U);
        return fields.empty() ? std::string() : fields[0].value;
    }

    UiDriver driver;
    WindowState state;
    std::optional<std::filesystem::path> dialog_answer;
    std::optional<FileFilter> last_filter;
    int dialogs_shown = 0;
    std::filesystem::path temp_dir;
};

TEST_F(AudioCards, SourceButtonsFollowTheEncodingAndTheJob) {
    draw();
    EXPECT_TRUE(driver.has_text("Audio source"));
    EXPECT_TRUE(driver.has_text(
        "A WAV made here carries its settings. Any other file is read with the settings on the "
        "left."));
    EXPECT_TRUE(driver.get("Open WAV", WidgetKind::Button).enabled);
    EXPECT_FALSE(driver.find("Use the encoded audio").has_value());

    // Only an encoding makes the second button exist, so both buttons are checked from here on.
    encode("Hello");
    struct Case {
        bool busy;
        bool enabled;
    };
    // Idle, busy, then idle again: this shows that the buttons come back after a busy frame and do
    // not stay disabled.
    for (const Case c : {Case{false, true}, Case{true, false}, Case{false, true}}) {
        draw(c.busy);
        const ui::WidgetRecord open = driver.get("Open WAV", WidgetKind::Button);
        const ui::WidgetRecord use = driver.get("Use the encoded audio", WidgetKind::Button);
        EXPECT_EQ(open.enabled, c.enabled);
        EXPECT_EQ(use.enabled, c.enabled);
        // Open's right edge may touch but not pass Use's left edge, which is what the + 1 allows.
        EXPECT_LT(open.rect.max.x, use.rect.min.x + 1) << "side by side, Open WAV first";
    }

    // Disabled buttons start nothing.
    draw(true);
    // The last draw was busy, so neither click may open the dialog or start a job.
    driver.click("Open WAV", WidgetKind::Button);
    driver.click("Use the encoded audio", WidgetKind::Button);
    EXPECT_EQ(dialogs_shown, 0);
    EXPECT_FALSE(state.worker.has_value());
}

TEST_F(AudioCards, CancelledDialogChangesNothing) {
    // A status is set beforehand so that a cancelled dialog can be seen to leave it as it was.
    state.status = "Encoded 1 frames";
    draw();
    // dialog_answer is still nullopt here, so this click plays out a cancelled dialog.
    driver.click("Open WAV", WidgetKind::Button);
    EXPECT_EQ(dialogs_shown, 1);
    ASSERT_TRUE(last_filter.has_value());
    EXPECT_EQ(last_filter->name, "WAV audio");
    EXPECT_EQ(last_filter->extension, "wav");
    EXPECT_EQ(state.status, "Encoded 1 frames");
    EXPECT_FALSE(state.worker.has_value());
    EXPECT_FALSE(state.decoded.has_value());
}

TEST_F(AudioCards, UnreadableFileNamesItsPathAsTextAndKeepsTheDecoding) {
    // A decoding is taken first so that the test can check that a failed open keeps it.
    encode("Hello");
    draw();
    driver.click("Use the encoded audio", WidgetKind::Button);
    take_decoding();

    // A name that is not valid UTF-8 is shown with U+FFFD in its place.
    dialog_answer = temp_dir / "gone\xff.wav";
    draw();
    driver.click("Open WAV", WidgetKind::Button);
    // The expected status is the path with the replacement character, ": ", then the message of
    // ENOENT, because the file was never created.
    EXPECT_EQ(state.status, (temp_dir / "gone\xEF\xBF\xBD.wav").string() + ": " +
                                std::error_code(ENOENT, std::generic_category()).message());
    EXPECT_FALSE(state.worker.has_value());
    ASSERT_TRUE(state.decoded.has_value());
    EXPECT_EQ(state.decoded->source, "this encoding");
    EXPECT_TRUE(driver.has_text_containing("this encoding: "));
}

// What can never be a WAV to decode is refused at once, without reading it to its end or
// waiting for it, and the decoding on view stays.
TEST_F(AudioCards, FilesThatCannotBeWavsAreRefusedAtOnce) {
    encode("Hello");
    draw();
    driver.click("Use the encoded audio", WidgetKind::Button);
    take_decoding();

    const std::filesystem::path fifo = temp_dir / "fifo.wav";
    // A named pipe with no writer would block any read, so refusing it shows that the file's type
    // is checked before reading; 0600 makes it readable and writable by its owner only.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse files: they cost no disk, and reading them whole would cost gigabytes of memory.
    const auto sparse = [this](const char* name, const std::string& start, std::uintmax_t size) {
        // The start bytes are written and resize_file then extends the file to size, so everything
        // after them is a zero-filled hole.
        const std::filesystem::path path = temp_dir / name;
        std::ofstream(path, std::ios::binary) << start;
        std::filesystem::resize_file(path, size);
        return path;
    };
    // 3 << 30 bytes is 3 GiB, and the file starts with two bytes that are not RIFF.
    const std::filesystem::path no_wav = sparse("no.wav", "MZ", std::uintmax_t{3} << 30);
    // The length argument keeps the embedded NUL bytes, which would otherwise end the string after
    // "RIFF". (1 << 32) + 8 is 4294967304 bytes, one more than the 4294967303 in the expected
    // message.
    const std::filesystem::path too_long =
        sparse("long.wav", std::string("RIFF\0\0\0\0WAVE", 12), (std::uintmax_t{1} << 32) + 8);
    const struct {
        std::filesystem::path file;
        std::string status;
    } cases[] = {
        {"/dev/zero", "/dev/zero: not a regular file"},
        {fifo, fifo.string() + ": not a regular file"},
        {no_wav, "not a WAV file"},
        {too_long,
         too_long.string() + ": the file is longer than a WAV file can be (4294967303 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        dialog_answer = c.file;
        draw();
        driver.click("Open WAV", WidgetKind::Button);
        EXPECT_EQ(state.status, c.status);
        // Every refusal happens before any job starts.
        EXPECT_FALSE(state.worker.has_value());
        ASSERT_TRUE(state.decoded.has_value());
        EXPECT_EQ(state.decoded->source, "this encoding");
    }
}

TEST_F(AudioCards, OpenedWavDecodesUnderItsPath) {
    encode("Hello");
    const std::filesystem::path path = temp_dir / "hello.wav";
    {
        std::ofstream out(path, std::ios::binary);
        // The inner block closes the stream, so the bytes are flushed before the dialog hands the
        // path to the window.
        out.write(reinterpret_cast<const char*>(state.encoded->wav->data()),
                  static_cast<std::streamsize>(state.encoded->wav->size()));
    }
    // With the encoding dropped, the decoding can only come from the file.
    state.encoded.reset();
    dialog_answer = path;
    draw();
    driver.click("Open WAV", WidgetKind::Button);
    ASSERT_TRUE(state.worker.has_value()) << state.status;
    // Opening a file switches the window into the audio-to-binary direction.
    EXPECT_EQ(state.mode, WindowMode::AudioToBinary);
    take_decoding();
    EXPECT_EQ(state.decoded->source, path.string());
    draw();
    // The 40 bits of "Hello" fill 4 chunks of 13 bits, as the summary says.
    EXPECT_TRUE(driver.has_text(path.string() + ": 1 frames, 4 chunks of 13 bits"));
    EXPECT_EQ(field_text(), "Hello");
}

TEST_F(AudioCards, EncodedHelloShownInEveryViewKind) {
    encode("Hello");
    draw();
    driver.click("Use the encoded audio", WidgetKind::Button);
    ASSERT_TRUE(state.worker.has_value()) << state.status;
    take_decoding();

    draw();
    const std::vector<std::string> texts = driver.texts();
    EXPECT_TRUE(driver.has_text("this encoding: 1 frames, 4 chunks of 13 bits"));
    // A fresh decoding is shown as text.
    EXPECT_TRUE(driver.get("text", WidgetKind::Selectable).selected);
    EXPECT_EQ(field_text(), "Hello");

    // "Hello" as 40 bits, eight per letter; the integer and file views below show the same five
    // bytes.
    const std::string bits = "0100100001100101011011000110110001101111";
    struct Case {
        const char* kind;
        MessageKind value;
        std::string shown;
    };
    const Case cases[] = {
        {"bits", MessageKind::Bits, bits},
        {"integer", MessageKind::Integer, "310939249775"},  // 0x48656c6c6f
        {"file", MessageKind::File, "48 65 6c 6c 6f"},
        {"text", MessageKind::Text, "Hello"},
    };
    for (const Case& c : cases) {
        driver.click(c.kind, WidgetKind::Selectable);
        EXPECT_EQ(state.decoded->view_kind, c.value);
        EXPECT_TRUE(driver.get(c.kind, WidgetKind::Selectable).selected);
        EXPECT_EQ(field_text(), c.shown) << c.kind;
        // The count label must stay green in every view; the scan keeps the colour of the last "40
        // bits" text drawn in the frame.
        bool green = false;
        for (const ui::TextRecord& t : driver.last().texts) {
            if (t.text == "40 bits") green = t.color == kBitCount;
        }
        EXPECT_TRUE(green) << c.kind;
    }
    // The four kinds, then the count, on one line in that order.
    const auto x = [&](const char* label) { return driver.get(label).rect.min.x; };
    EXPECT_LT(x("text"), x("integer"));
    EXPECT_LT(x("integer"), x("bits"));
    EXPECT_LT(x("bits"), x("file"));
}

TEST_F(AudioCards, TypedTextIsGoneInTheNextFrame) {
    encode("Hello");
    draw();
    driver.click("Use the encoded audio", WidgetKind::Button);
    take_decoding();
    draw();
    const ui::WidgetRecord field = driver.widgets(WidgetKind::TextEdit).at(0);
    EXPECT_TRUE(field.multiline);
    // The typed characters and one more frame: the field is drawn again from the held message, so
    // the typing does not survive.
    driver.type_into(field, "xyz");
    driver.frame();
    EXPECT_EQ(field_text(), "Hello");
    EXPECT_EQ(state.decoded->view_kind, MessageKind::Text);
    // The held message itself is unchanged, as well as the field that shows it.
    EXPECT_EQ(render_message(MessageKind::Text, state.decoded->report.message.value()), "Hello");
}

TEST_F(AudioCards, WarningsComeBeforeARedFailureAndNothingElse) {
    // The outcome is built by hand, with no job behind it, so the failure and the warnings can be
    // set exactly.
    DecodeOutcome outcome;
    outcome.source = "odd.wav";
    outcome.plan.table.chunk_bits = 13;
    outcome.report.frames.resize(3);
    outcome.report.chunks = {1, 2};
    outcome.report.warnings = {"first warning", "second warning"};
    // An Error in place of a message means there is nothing to show in any view kind.
    outcome.report.message = Error{"no end marker found in the decoded bits"};
    state.decoded = std::move(outcome);
    draw();

    const std::vector<ui::TextRecord>& texts = driver.last().texts;
    // texts.size() stands for "not found"; the loop keeps the last matching index.
    std::size_t summary = texts.size();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].text == "odd.wav: 3 frames, 2 chunks of 13 bits") summary = i;
    }
    ASSERT_LT(summary, texts.size());
    EXPECT_TRUE(texts[summary].color == kMuted);
    // Exactly three texts follow the summary, the two warnings and then the failure, all checked
    // below.
    ASSERT_EQ(texts.size(), summary + 4) << "nothing after the failure text";
    const char* expected[] = {"first warning", "second warning",
                              "no end marker found in the decoded bits"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[summary + 1 + i].text, expected[i]);
        EXPECT_TRUE(texts[summary + 1 + i].color == kFailure);
    }
    // With a failed message there is no text field and no kind selector.
    EXPECT_TRUE(driver.widgets(WidgetKind::TextEdit).empty());
    EXPECT_TRUE(driver.widgets(WidgetKind::Selectable).empty());
}

}  // namespace
}  // namespace chirpex
