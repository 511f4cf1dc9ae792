// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/central_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "codec/file_io.h"
#include "gui/audio_card.h"
#include "gui/jobs.h"
#include "gui/labels.h"
#include "gui/toolkit/ui_driver.h"

namespace chirpex {
namespace {

using test::UiDriver;
using ui::WidgetKind;

// A finished encoding of `text`, made as the window makes one.
EncodeOutcome encode_text(const std::string& text, Settings settings = {}) {
    // A state of its own, with a fresh context and no platform hooks, since encoding needs neither
    // dialogs nor audio.
    WindowState s;
    s.context = std::make_shared<ToolkitContext>();
    s.settings = settings;
    s.text = text;
    recompute_input_bits(s);
    start_encoding(s);
    EXPECT_TRUE(s.worker.has_value()) << s.status;
    // Without a job, an empty outcome is returned so the caller's checks fail instead of reading a
    // missing worker.
    if (!s.worker) return {};
    EXPECT_EQ(s.worker->receiver.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    WorkerMessage message = s.worker->receiver.get();
    EXPECT_TRUE(std::holds_alternative<EncodeOutcome>(message));
    return std::get<EncodeOutcome>(std::move(message));
}

std::string bits_of(const BitList& bits) {
    std::string text;
    // Any nonzero entry prints as '1'.
    for (std::uint8_t b : bits) text += b != 0 ? '1' : '0';
    return text;
}

TEST(AudioSummaryLine, CountsBitsChunksFramesAndSeconds) {
    // Empty text still needs one chunk and one frame, so it lasts one second.
    EXPECT_EQ(audio_summary_line(encode_text("")),
              "text 0 bits -> 1 chunks of 13 bits -> 1 frames, 1 s");
    // 18 bytes: 144 bits and the end marker fill 12 chunks, two mono frames.
    EXPECT_EQ(audio_summary_line(encode_text("Hello from Atlanta")),
              "text 144 bits -> 12 chunks of 13 bits -> 2 frames, 2 s");
    // The same 2 frames at 5 seconds each give 10 s, and the bit and chunk counts are unchanged.
    EXPECT_EQ(audio_summary_line(
                  encode_text("Hello from Atlanta", Settings{.step_hz = 0.2, .frame_secs = 5.0})),
              "text 144 bits -> 12 chunks of 13 bits -> 2 frames, 10 s");
}

TEST(ChunkedBitText, CutsPiecesAndKeepsTheFirstSixty) {
    // Empty text's framed bits form one 13-bit chunk.
    EXPECT_EQ(chunked_bit_text(encode_text("").framed.framed_bits, 13), "1000000000000");

    struct Case {
        std::string bits;
        std::uint32_t piece;
        std::string text;
    };
    const Case cases[] = {
        {"", 3, ""},
        {"101", 3, "101"},
        {"101100", 3, "101 100"},
        {"10110", 3, "101 10"},  // a last piece may be shorter
    };
    for (const Case& c : cases) {
        BitList bits;
        // The '0'/'1' string becomes a BitList, so each case reads as it prints.
        for (char ch : c.bits) bits.push_back(ch == '1' ? 1 : 0);
        EXPECT_EQ(chunked_bit_text(bits, c.piece), c.text) << c.bits;
    }

    // 70 chunks of 13: exactly the first 60, single blanks, nothing after the last.
    BitList many;
    // (i * 7 / 3) % 2 gives a mixed pattern, so a piece cut from the wrong place would not match.
    for (int i = 0; i < 70 * 13; ++i) many.push_back(static_cast<std::uint8_t>((i * 7 / 3) % 2));
    const std::string text = chunked_bit_text(many, 13);
    // 60 pieces of 13 characters (780) plus 59 blanks between them make 839; chunks 61 to 70 are
    // dropped.
    EXPECT_EQ(text.size(), 60U * 13U + 59U);
    EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 59);
    // The text ends with chunk index 59, the 60th, with no blank after it.
    EXPECT_EQ(text.substr(text.size() - 13),
              bits_of(BitList(many.begin() + 59 * 13, many.begin() + 60 * 13)));
}

TEST(WavSizeText, OneDecimalOfMegabytes) {
    // Megabytes of 10^6 bytes: 500044 is 0.500044, giving "0.5"; 1049999 is 1.049999, giving
    // "1.0"; 123456789 is 123.456789, giving "123.5"; 250000 is exactly 0.25, giving "0.2".
    const std::pair<std::uint64_t, const char*> cases[] = {
        {500044, "0.5 MB"},  {2000000, "2.0 MB"},
        {0, "0.0 MB"},       {250000, "0.2 MB"},  // an exact tie goes to the even digit
        {1049999, "1.0 MB"}, {123456789, "123.5 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(wav_size_text(bytes), text) << bytes;
}

// The panel over a state whose dialogs and audio output are fakes.
class CentralPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        auto platform = std::make_shared<WindowPlatform>();
        // The fake save dialog counts its calls, keeps the filter and the suggested name, and
        // answers with save_answer; nullopt stands for a cancelled dialog.
        platform->save_file = [this](const FileFilter& filter, const std::string& name) {
            ++save_dialogs;
            save_filter = filter;
            suggested_name = name;
            return save_answer;
        };
        // Every Play records what it was given, even when no device is present and it answers with
        // an Error.
        platform->play = [this](std::shared_ptr<const SampleList> samples, std::uint32_t channels,
                                std::uint32_t rate) -> Result<AudioOutput> {
            played_samples = samples;
            played_channels = channels;
            played_rate = rate;
            if (!device_present) return Error{"No audio output: no device here"};
            // The fake device's only owner is the returned output; last_device only watches it, so
            // its expiring shows that the output was dropped.
            auto device = std::make_shared<int>(0);
            last_device = device;
            AudioOutput output;
            output.device = device;
            // still_queued reads the fixture's shared flag, so setting *queued to false makes the
            // sound end.
            output.still_queued = [queued = queued] { return *queued; };
            return output;
        };
        state.platform = platform;
        state.context = driver.shared_context();
        dir = std::filesystem::temp_directory_path() /
              ("chirpex_central_panel_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void draw(int frames = 2) {
        // busy is read at every draw, so tests set it before drawing.
        driver.run_card([this](ui::Ui& ui) { central_panel(ui, state, busy); }, frames);
    }

    UiDriver driver;
    WindowState state;
    bool busy = false;
    std::filesystem::path dir;

    int save_dialogs = 0;
    FileFilter save_filter;
    std::string suggested_name;
    std::optional<std::filesystem::path> save_answer;

    bool device_present = true;
    std::shared_ptr<bool> queued = std::make_shared<bool>(true);
    std::weak_ptr<int> last_device;
    std::shared_ptr<const SampleList> played_samples;
    std::uint32_t played_channels = 0;
    std::uint32_t played_rate = 0;
};

TEST_F(CentralPanel, EachDirectionDrawsOnlyItsFirstCardWithoutAnOutcome) {
    draw();
    EXPECT_TRUE(driver.has_text("Message"));
    EXPECT_FALSE(driver.has_text("Audio"));
    EXPECT_FALSE(driver.find("Padded bit string, chunk by chunk"));

    state.mode = WindowMode::AudioToBinary;
    draw();
    EXPECT_TRUE(driver.has_text("Audio source"));
    EXPECT_FALSE(driver.has_text("Message"));
    EXPECT_FALSE(driver.has_text("Heard in this frame"));
}

TEST_F(CentralPanel, AnEncodingShowsItsAudioFrameAndBitString) {
    state.encoded = encode_text("");
    draw();
    const std::vector<std::string> texts = driver.texts();
    // Gives the index of the first matching text, or the count of texts when none matches.
    const auto at = [&](const char* text) {
        return std::find(texts.begin(), texts.end(), text) - texts.begin();
    };
    EXPECT_LT(at("Message"), at("Audio"));
    EXPECT_LT(at("Audio"), at("Frame"));
    EXPECT_LT(at("Frame"), at("Padded bit string, chunk by chunk"));
    EXPECT_TRUE(driver.has_text("text 0 bits -> 1 chunks of 13 bits -> 1 frames, 1 s"));
    EXPECT_TRUE(driver.has_text(wav_size_text(state.encoded->wav->size())));
    EXPECT_TRUE(driver.find("Save WAV", WidgetKind::Button));
    EXPECT_TRUE(driver.find("Play", WidgetKind::Button));
    EXPECT_FALSE(driver.find("Stop", WidgetKind::Button));

    // The section starts closed; opened, its body is the small monospace muted label.
    EXPECT_FALSE(driver.get("Padded bit string, chunk by chunk").selected);
    EXPECT_FALSE(driver.has_text("1000000000000"));
    driver.click("Padded bit string, chunk by chunk");
    const auto body =
        std::find_if(driver.last().texts.begin(), driver.last().texts.end(),
                     [](const ui::TextRecord& t) { return t.text == "1000000000000"; });
    ASSERT_NE(body, driver.last().texts.end());
    EXPECT_EQ(body->family, ui::Family::Monospace);
    EXPECT_EQ(body->size, small_text_size);
    EXPECT_EQ(body->color, muted_colour);
}

TEST_F(CentralPanel, ShownFrameIndicesAreClampedToTheLastFrame) {
    state.encoded = encode_text("Hello from Atlanta");  // 2 frames
    // 99 is past the last of the 2 frames, so drawing clamps it to index 1.
    state.encode_frame = 99;
    draw();
    EXPECT_EQ(state.encode_frame, 1U);

    state.mode = WindowMode::AudioToBinary;
    // The decoding reads the encoding's own shared WAV bytes, with no file involved.
    start_decoding(state, "this encoding", state.encoded->wav);
    ASSERT_TRUE(state.worker.has_value()) << state.status;
    ASSERT_EQ(state.worker->receiver.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    state.decoded = std::get<DecodeOutcome>(state.worker->receiver.get());
    state.worker.reset();
    // 7 is likewise clamped to 1, the last decoded frame.
    state.decode_frame = 7;
    draw();
    EXPECT_EQ(state.decode_frame, 1U);
    EXPECT_TRUE(driver.has_text("Heard in this frame"));
}

TEST_F(CentralPanel, SaveWritesTheWavWholeOrSaysWhyNot) {
    state.encoded = encode_text("Hello");
    const ByteList& wav = *state.encoded->wav;
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> answer;
        std::string status;
    };
    const std::filesystem::path good = dir / "saved.wav";
    // The parent folder does not exist, so the write must fail and say why.
    const std::filesystem::path bad = dir / "no such folder" / "saved.wav";
    const Case cases[] = {
        {"cancelled", std::nullopt, "Ready"},
        {"written", good, "Saved " + good.string()},
        {"refused", bad, bad.string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        // The status is reset for each case, so the cancelled case can be seen to leave it
        // untouched.
        state.status = "Ready";
        save_answer = c.answer;
        draw();
        driver.click("Save WAV", WidgetKind::Button);
        EXPECT_EQ(state.status, c.status) << c.what;
    }
    // The dialog was shown for all three cases, including the cancelled one.
    EXPECT_EQ(save_dialogs, 3);
    EXPECT_EQ(save_filter.name, "WAV audio");
    EXPECT_EQ(save_filter.extension, "wav");
    EXPECT_EQ(suggested_name, "chirpex.wav");
    // Reading the file back and comparing byte for byte shows that the whole WAV was written.
    const Result<ByteList> written = read_whole_file(good.string());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, wav);
    EXPECT_TRUE(state.encoded.has_value()) << "a failed save keeps the encoding";
}

TEST_F(CentralPanel, PlayThenStopWhileSoundIsQueued) {
    // Stereo settings must reach the player as 2 channels.
    state.encoded = encode_text("Hello", Settings{.stereo = true});
    draw();
    driver.click("Play", WidgetKind::Button);
    EXPECT_EQ(state.status, "Playing");
    ASSERT_TRUE(state.audio.has_value());
    // The pointers themselves are compared, so the player got the encoding's sample list and not a
    // copy.
    EXPECT_EQ(played_samples, state.encoded->samples) << "shared, not copied";
    EXPECT_EQ(played_channels, 2U);
    EXPECT_EQ(played_rate, state.encoded->plan.sr);
    EXPECT_TRUE(driver.find("Stop", WidgetKind::Button));
    EXPECT_FALSE(driver.find("Play", WidgetKind::Button));

    driver.click("Stop", WidgetKind::Button);
    EXPECT_EQ(state.status, "Stopped");
    EXPECT_FALSE(state.audio.has_value());
    // Stop drops the held output, the fake device's only owner, so the weak pointer expires.
    EXPECT_TRUE(last_device.expired()) << "the device is closed";
    EXPECT_TRUE(driver.find("Play", WidgetKind::Button));
}

TEST_F(CentralPanel, PlayOffersItselfAgainOnceTheSoundHasEnded) {
    state.encoded = encode_text("Hello");
    draw();
    driver.click("Play", WidgetKind::Button);
    *queued = false;
    draw();
    EXPECT_TRUE(driver.find("Play", WidgetKind::Button));
    EXPECT_TRUE(state.audio.has_value()) << "held until Stop, a new Play or the window's end";
    EXPECT_EQ(state.status, "Playing");

    // A new Play replaces the held output, which closes.
    const std::weak_ptr<int> first = last_device;
    driver.click("Play", WidgetKind::Button);
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(last_device.expired());
}

TEST_F(CentralPanel, PlayWithoutADeviceKeepsWhatWasPlaying) {
    state.encoded = encode_text("Hello");
    draw();
    driver.click("Play", WidgetKind::Button);
    *queued = false;
    const std::weak_ptr<int> held = last_device;
    // The next Play gets an Error from the fake, and the output held from before must survive it.
    device_present = false;
    draw();
    driver.click("Play", WidgetKind::Button);
    // rfind from position 0 is a prefix test.
    EXPECT_EQ(state.status.rfind("No audio output: ", 0), 0U) << state.status;
    EXPECT_FALSE(held.expired());
    EXPECT_TRUE(state.audio.has_value());
}

TEST_F(CentralPanel, DecodeThisAudioStartsADecodingAndDrawsNoMoreInThatFrame) {
    state.encoded = encode_text("Hello");
    busy = true;
    draw();
    // Busy disables decoding but not saving.
    EXPECT_FALSE(driver.get("Decode this audio", WidgetKind::Button).enabled);
    EXPECT_TRUE(driver.get("Save WAV", WidgetKind::Button).enabled);

    busy = false;
    bool switched_frame_drew_more = false;
    int switched_frames = 0;
    // Records, for each frame whose draw changed the mode, whether that frame also drew the
    // encoding's frame view or bit section.
    driver.set_card([&](ui::Ui& ui) {
        const WindowMode before = state.mode;
        central_panel(ui, state, busy);
        if (before == state.mode) return;
        ++switched_frames;
        switched_frame_drew_more = driver.has_text("Frame") ||
                                   driver.find("Padded bit string, chunk by chunk").has_value();
    });
    driver.frame(2);
    driver.click("Decode this audio", WidgetKind::Button);
    // Exactly one frame switched the mode, and it drew nothing more of the encoding.
    EXPECT_EQ(switched_frames, 1);
    EXPECT_FALSE(switched_frame_drew_more);
    EXPECT_EQ(state.mode, WindowMode::AudioToBinary);
    EXPECT_EQ(state.status, "Decoding");
    ASSERT_TRUE(state.worker.has_value());
    ASSERT_EQ(state.worker->receiver.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const WorkerMessage message = state.worker->receiver.get();
    ASSERT_TRUE(std::holds_alternative<DecodeOutcome>(message));
    EXPECT_EQ(std::get<DecodeOutcome>(message).source, "this encoding");
}

}  // namespace
}  // namespace chirpex
