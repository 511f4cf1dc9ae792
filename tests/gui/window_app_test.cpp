// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/window_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>

#include "codec/file_io.h"
#include "font_fixtures.h"
#include "gui/jobs.h"
#include "gui/labels.h"
#include "gui/platform/font_check.h"
#include "gui/toolkit/toolkit.h"
#include "gui/toolkit/ui_driver.h"

namespace chirpex {
namespace {

using test::UiDriver;
using ui::WidgetKind;

// A job whose one message the test sends (or never sends) itself.
struct FakeJob {
    // The worker's future takes whatever value is set here. If the promise is destroyed without a
    // value, the future gets a broken-promise error instead of a message.
    std::promise<WorkerMessage> sender;
    // The counter starts at 0. A test stores into it to move the progress bar the window shows.
    std::shared_ptr<ProgressCounter> progress = std::make_shared<ProgressCounter>(0);

    // get_future may be called only once per promise, so each FakeJob can hand out only one
    // worker.
    Worker worker(const char* label, std::uint64_t total) {
        return Worker{sender.get_future(), progress, label, total};
    }
};

// Runs a real encoding of text on its own state and blocks until the worker sends its message. If
// no worker started, it reports the status as a failure and returns an empty outcome.
EncodeOutcome finished_encoding(const std::string& text, Settings settings = {}) {
    WindowState s;
    s.context = std::make_shared<ToolkitContext>();
    s.settings = settings;
    s.text = text;
    recompute_input_bits(s);
    // The encoding runs on the worker, and the get below waits for its result.
    start_encoding(s);
    EXPECT_TRUE(s.worker.has_value()) << s.status;
    if (!s.worker) return {};
    WorkerMessage message = s.worker->receiver.get();
    // std::get throws if the worker sent any other kind of message than an encoding outcome.
    return std::get<EncodeOutcome>(std::move(message));
}

// Each test gets a fresh platform and a temporary folder named after the process id, so test
// processes running in parallel do not share files. The folder is deleted again in TearDown.
class WindowApp : public ::testing::Test {
  protected:
    void SetUp() override {
        environment.platform = std::make_shared<WindowPlatform>();
        dir = std::filesystem::temp_directory_path() /
              ("chirpex_window_app_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Creates the app on the driver's shared context and makes every later frame run window_update
    // on that app's state. The returned reference belongs to the app just created, and calling
    // open again replaces the app. A frame count of 0 shows the state as creation left it.
    WindowState& open(int frames = 2) {
        app = create_app(driver.shared_context(), environment);
        driver.set_update([this](ToolkitContext& ctx) { window_update(app->state, ctx); });
        driver.frame(frames);
        return app->state;
    }

    UiDriver driver;
    AppEnvironment environment;
    std::shared_ptr<chirpex::WindowApp> app;
    std::filesystem::path dir;
};

TEST_F(WindowApp, TheFirstFrameShowsTheStartingState) {
    const WindowState& state = open();
    EXPECT_TRUE(driver.get("Binary to audio", WidgetKind::Selectable).selected);
    EXPECT_FALSE(driver.get("Audio to binary", WidgetKind::Selectable).selected);
    EXPECT_TRUE(driver.get("text", WidgetKind::Selectable).selected);
    EXPECT_TRUE(driver.has_text("Range  00000 to 99999"));
    EXPECT_TRUE(driver.has_text("0000000000001  ->  0001"));  // the probe at 1
    EXPECT_EQ(driver.get("Ready").kind, WidgetKind::Label);
    EXPECT_TRUE(driver.widgets(WidgetKind::ProgressBar).empty());
    EXPECT_TRUE(driver.get("Encode to audio", WidgetKind::Button).enabled);
    // A window with no job running requests no timed repaints.
    EXPECT_TRUE(driver.repaint_after_requests().empty()) << "an idle window asks for no frames";
    EXPECT_EQ(state.settings, Settings{});
    EXPECT_FALSE(state.worker.has_value());
}

// Between two cards stand the 12 points of space and the item spacing of 8, nothing more: read
// off the pixels of a column through the cards, where only the gaps show the bare panel.
TEST_F(WindowApp, CardsStandTwentyPointsApart) {
    // The finished encoding puts the audio and frame cards on view, so there are two gaps between
    // cards to measure.
    WindowState& state = open();
    state.encoded = finished_encoding("");
    const ui::Color panel = ui::rgb(0x111318);
    for (const ui::Vec2 size : {ui::Vec2{1220, 800}, ui::Vec2{900, 600}}) {
        SCOPED_TRACE(size.x);
        driver.set_display_size(size);
        driver.frame(3);
        // A column right of the cards' text and left of their rounded corners.
        const int x = static_cast<int>(size.x) - 70;
        // A run of bare panel pixels counts as a gap only if it started after some card pixel and
        // ends at the next card pixel. For example, card, 20 bare pixels, card records one gap of
        // 20.
        std::vector<int> gaps;
        bool in_card = false;
        int run = 0;
        for (int y = 40; y < static_cast<int>(size.y); ++y) {
            const bool bare = driver.pixel(x, y) == panel;
            if (!bare && in_card && run > 0) gaps.push_back(run);
            // The comma operator both marks that a card has been seen and restarts the bare run.
            if (!bare) in_card = true, run = 0;
            if (bare && in_card) ++run;
        }
        ASSERT_GE(gaps.size(), 2U);
        // 12 points of space plus the item spacing of 8 makes 20.
        EXPECT_EQ(gaps[0], 20) << "between Message and Audio";
        EXPECT_EQ(gaps[1], 20) << "between Audio and Frame";
    }
}

// The plan's values stay readable whole in the 310-point column: at the opening size the
// column's scroll bar is shown and its lane is not theirs; a value too long for what is left
// wraps.
TEST_F(WindowApp, TheSettingsColumnShowsItsPlanValuesWhole) {
    struct Case {
        Settings settings;
        std::string frame_value;
    };
    const Case cases[] = {
        {Settings{}, "1.000 s, 250000 samples"},
        {Settings{.digits = 6}, "1.000 s, 2500000 samples"},
        {Settings{.frame_secs = 30}, "30.000 s, 7500000 samples"},
    };
    WindowState& state = open();
    // The card's content ends 12 + 16 points inside the column's 310; the bar takes 14 of it.
    constexpr float kContentEnd = 310 - 12 - 16;
    constexpr float kBarLane = 14;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame_value);
        state.settings = c.settings;
        driver.frame(3);
        const ui::WidgetRecord value = driver.get(c.frame_value, WidgetKind::Label);
        const ui::WidgetRecord name = driver.get("Frame", WidgetKind::Label);
        EXPECT_LE(value.rect.max.x, kContentEnd - kBarLane);
        // Each value starts right of the "Frame" name, so it stays on the name's row rather than
        // wrapping below it.
        EXPECT_GT(value.rect.min.x, name.rect.max.x);
    }
    // Tall enough for the whole column: no bar, and its lane is the values' too.
    driver.set_display_size({1220, 2400});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame_value);
        state.settings = c.settings;
        driver.frame(3);
        const ui::WidgetRecord value = driver.get(c.frame_value, WidgetKind::Label);
        EXPECT_LE(value.rect.max.x, kContentEnd);
        // The 2500000-sample value is long enough to end past 268. It only fits beside its name
        // when the unused lane is given to it.
        if (c.frame_value == "1.000 s, 2500000 samples") {
            EXPECT_GT(value.rect.max.x, kContentEnd - kBarLane) << "kept out of a lane not in use";
        }
    }
}

// With demo set, the app already holds sample text and a running two-frame encoding before any
// frame is drawn. While the job runs, each frame asks for another frame after 60 ms.
TEST_F(WindowApp, TheDemoEncodesAtOnce) {
    environment.demo = true;
    WindowState& state = open(0);
    EXPECT_EQ(state.text, "Hello from Atlanta");
    EXPECT_EQ(state.status, "Encoding");
    ASSERT_TRUE(state.worker.has_value());
    EXPECT_EQ(state.worker->total, 2U);

    // Frames keep coming every 60 ms while the job runs, then its outcome is on view.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state.worker && std::chrono::steady_clock::now() < deadline) driver.frame();
    EXPECT_FALSE(driver.repaint_after_requests().empty());
    for (const auto delay : driver.repaint_after_requests()) {
        EXPECT_EQ(delay, std::chrono::milliseconds(60));
    }
    EXPECT_EQ(state.status, "Encoded 2 frames");
    ASSERT_TRUE(state.encoded.has_value());
    // "Hello from Atlanta" is 18 characters, or 144 bits. 144 / 13 is just over 11, which gives 12
    // chunks, carried in 2 frames.
    EXPECT_TRUE(driver.has_text("text 144 bits -> 12 chunks of 13 bits -> 2 frames, 2 s"));
}

// The points that the tests of the real window click (in the file they read, as "x y" shell
// variables), by name.
std::map<std::string, ui::Vec2> window_points() {
    // Each usable line reads name='x y'. Lines starting with '#' or without "='" are skipped, a
    // repeated name keeps its last point, and missing numbers stay 0.
    std::map<std::string, ui::Vec2> points;
    std::ifstream in(CHIRPEX_WINDOW_POINTS);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find("='");
        if (line.starts_with("#") || equals == std::string::npos) continue;
        // Reading starts after the opening quote. The stream stops at the closing quote once both
        // numbers are read.
        std::istringstream xy(line.substr(equals + 2));
        float x = 0, y = 0;
        xy >> x >> y;
        points[line.substr(0, equals)] = {x, y};
    }
    return points;
}

// The real window's tests click where the layout puts these widgets at the opening size: the
// settings and Encode on opening, Save and Play with the demo's encoding on view.
TEST_F(WindowApp, ThePointsTheRealWindowsTestsClickLandOnTheirWidgets) {
    const auto points = window_points();
    // The file must hold exactly the four points checked below.
    ASSERT_EQ(points.size(), 4U) << CHIRPEX_WINDOW_POINTS;
    // Returns the first widget of the latest frame whose rectangle contains the named point. If
    // none does, it records a non-fatal failure and returns an empty record, so the later checks
    // still run.
    const auto widget_at = [&](const std::string& name) -> ui::WidgetRecord {
        for (const auto& w : driver.last().widgets) {
            if (w.rect.contains(points.at(name))) return w;
        }
        ADD_FAILURE() << "no widget at " << name;
        return {};
    };

    open();
    EXPECT_EQ(widget_at("encode").label, "Encode to audio");
    const ui::WidgetRecord frame = widget_at("frame_length");
    EXPECT_EQ(frame.kind, WidgetKind::DragValue);
    const float row = driver.get("seconds per frame", WidgetKind::Label).rect.center().y;
    // The drag value has to straddle the centre line of its "seconds per frame" label, so the
    // point hits the frame length's row.
    EXPECT_TRUE(frame.rect.min.y < row && row < frame.rect.max.y) << "the frame length's row";

    environment.demo = true;
    // Opening a second time replaces the app with a demo one. The loop below waits for its
    // encoding to finish.
    WindowState& state = open(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state.worker && std::chrono::steady_clock::now() < deadline) driver.frame();
    // Two more frames after the worker is gone, so that Save and Play are drawn from the finished
    // encoding.
    driver.frame(2);
    for (const auto& [name, label] : {std::pair{"save", "Save WAV"}, std::pair{"play", "Play"}}) {
        const ui::WidgetRecord button = widget_at(name);
        EXPECT_EQ(button.kind, WidgetKind::Button) << name;
        EXPECT_EQ(button.label, label) << name;
        EXPECT_TRUE(button.enabled) << name;
    }
}

// The bar's text shows done over the job's total, and its value is done divided by total, capped
// at 1. Every frame while busy asks for exactly one timed repaint.
TEST_F(WindowApp, ProgressShowsAgainstTheJobsTotal) {
    WindowState& state = open();
    FakeJob job;
    state.worker = job.worker("Decoding", 8);
    // The counts are cleared so that only the frame drawn with the job running is counted.
    driver.reset_repaint_counts();
    driver.frame();
    ui::WidgetRecord bar = driver.get("Decoding 0/8", WidgetKind::ProgressBar);
    EXPECT_EQ(std::stof(bar.value), 0.0F);
    EXPECT_FALSE(driver.get("Encode to audio", WidgetKind::Button).enabled) << "busy";
    EXPECT_EQ(driver.repaint_after_requests().size(), 1U);

    job.progress->store(8);
    driver.frame();
    bar = driver.get("Decoding 8/8", WidgetKind::ProgressBar);
    EXPECT_EQ(std::stof(bar.value), 1.0F);

    // 3 of 12 gives 0.25. 9 of 8 would give 1.125, but the fraction stops at 1 while the text
    // still reads 9/8.
    const std::tuple<std::uint64_t, std::uint64_t, float, const char*> cases[] = {
        {0, 8, 0.0F, "Encoding 0/8"},
        {3, 12, 0.25F, "Encoding 3/12"},
        {9, 8, 1.0F, "Encoding 9/8"},  // capped: the bar never overflows
    };
    for (const auto& [done, total, fraction, text] : cases) {
        // An empty future and no counter are enough here, since both functions take the done count
        // as an argument.
        Worker w{{}, nullptr, "Encoding", total};
        EXPECT_EQ(progress_fraction(w, done), fraction);
        EXPECT_EQ(progress_text(w, done), text);
    }
}

// Each case starts with an earlier one-frame encoding and a decode frame of 4. This shows which
// outcome replaces which result and that the frame taking the message ends the busy state.
TEST_F(WindowApp, TheUpdateTakesEachKindOfMessage) {
    // 125 characters of 8 bits make 1000 bits, which the default settings split into eight frames.
    const EncodeOutcome eight_frames = finished_encoding(std::string(125, 'x'));  // 1000 bits
    ASSERT_EQ(eight_frames.framed.frames.size(), 8U);
    const EncodeOutcome earlier = finished_encoding("Hello");

    DecodeOutcome forty_bits;
    forty_bits.source = "this encoding";
    forty_bits.report.frames.resize(3);
    forty_bits.report.message = BitList(40, 1);
    DecodeOutcome no_marker = forty_bits;
    // This copy keeps the frames but holds an error instead of a message, and the error text is
    // expected as the status.
    no_marker.report.message = Error{"no end marker found in the decoded bits"};

    struct Case {
        const char* what;
        std::optional<WorkerMessage> message;  // none: the job ends without sending
        std::string status;
        bool replaces_encoding;
        bool replaces_decoding;
    };
    const Case cases[] = {
        {"encoded", eight_frames, "Encoded 8 frames", true, false},
        {"decoded", forty_bits, "Decoded 40 bits from 3 frames", false, true},
        {"no end marker", no_marker, "no end marker found in the decoded bits", false, true},
        {"failed", Failed{"the audio is shorter than one frame"},
         "the audio is shorter than one frame", false, false},
        {"no message", std::nullopt, "The worker stopped unexpectedly", false, false},
    };
    for (const Case& c : cases) {
        // A fresh app for each case, so no result from an earlier case is left over.
        WindowState& state = open();
        state.encoded = earlier;
        state.decode_frame = 4;
        // The job is held through a pointer so that reset can destroy the promise without sending
        // anything.
        auto job = std::make_unique<FakeJob>();
        state.worker = job->worker("Encoding", 8);
        driver.frame();
        // After a frame with nothing sent, the worker is still waiting.
        ASSERT_TRUE(state.worker.has_value());
        if (c.message) {
            job->sender.set_value(*c.message);
        } else {
            job.reset();
        }
        // Set before the frame that takes the message. A replaced encoding has to bring it back to
        // 0, and otherwise it stays 5.
        state.encode_frame = 5;
        // Clearing the counts lets the check below see that the frame taking the message requests
        // no further timed frame.
        driver.reset_repaint_counts();
        driver.frame();
        EXPECT_EQ(state.status, c.status) << c.what;
        EXPECT_TRUE(driver.has_text(c.status)) << c.what << ": drawn in the same frame";
        EXPECT_FALSE(state.worker.has_value()) << c.what;
        EXPECT_TRUE(driver.get("Encode to audio", WidgetKind::Button).enabled)
            << c.what << ": not busy in the frame that takes the message";
        EXPECT_TRUE(driver.repaint_after_requests().empty()) << c.what;
        // The earlier encoding has one frame and the new one has eight, so the frame count tells
        // which encoding is kept.
        EXPECT_EQ(state.encoded->framed.frames.size(), c.replaces_encoding ? 8U : 1U) << c.what;
        if (c.replaces_encoding) {
            EXPECT_EQ(state.encode_frame, 0U) << "the new first frame";
        }
        EXPECT_EQ(state.decoded.has_value(), c.replaces_decoding) << c.what;
        EXPECT_EQ(state.decode_frame, c.replaces_decoding ? 0U : 4U) << c.what;
        EXPECT_EQ(state.mode, WindowMode::BinaryToAudio) << c.what;
    }
}

// A running job survives a tab switch. Its outcome is taken while the other tab is shown, and the
// tab stays as the user left it.
TEST_F(WindowApp, SwitchingTabsWhileAJobRunsChangesOnlyTheView) {
    WindowState& state = open();
    FakeJob job;
    state.worker = job.worker("Encoding", 1);
    driver.frame();
    driver.click("Audio to binary", WidgetKind::Selectable);
    EXPECT_EQ(state.mode, WindowMode::AudioToBinary);
    EXPECT_TRUE(driver.has_text("Audio source"));
    EXPECT_TRUE(state.worker.has_value());

    // Sending an empty text's encoding finishes the fake job with one frame.
    job.sender.set_value(finished_encoding(""));
    driver.frame();
    EXPECT_EQ(state.status, "Encoded 1 frames");
    EXPECT_TRUE(state.encoded.has_value());
    EXPECT_EQ(state.mode, WindowMode::AudioToBinary);

    driver.click("Binary to audio", WidgetKind::Selectable);
    EXPECT_EQ(state.mode, WindowMode::BinaryToAudio);
    EXPECT_TRUE(driver.has_text("Audio"));
}

// The tabs start beyond the 310-point column. Their position and the status label's stay the same
// whatever the window width.
TEST_F(WindowApp, TheSettingsColumnKeepsItsWidthAtEveryWindowWidth) {
    open();
    const float tab_x = driver.get("Binary to audio").rect.min.x;
    EXPECT_GT(tab_x, 310);
    for (const float width : {900.0F, 1220.0F, 1900.0F}) {
        driver.set_display_size({width, 800});
        driver.frame(3);
        EXPECT_FLOAT_EQ(driver.get("Binary to audio").rect.min.x, tab_x) << width;
        EXPECT_FLOAT_EQ(driver.get("Ready").rect.min.x, 310 + 18) << width;
    }
}

// The window's colours, corner radius and spacing are applied to the toolkit. Anything the window
// does not set keeps the dark preset's value.
TEST_F(WindowApp, TheLookAndSpacingReachTheToolkit) {
    open();
    const ui::Visuals look = ui::visuals(driver.context());
    EXPECT_EQ(look.override_text_color, ui::rgb(0xDDE1E9));
    EXPECT_EQ(look.panel_fill, ui::rgb(0x111318));
    EXPECT_EQ(look.window_fill, ui::rgb(0x1A1D24));
    EXPECT_EQ(look.noninteractive.bg_stroke.color, ui::rgb(0x282C36));
    EXPECT_EQ(look.hovered.weak_bg_fill, ui::rgb(0x2E3440));
    EXPECT_EQ(look.open.corner_radius, 9);
    const ui::Visuals preset = ui::dark_visuals();
    EXPECT_EQ(look.active.bg_fill, preset.active.bg_fill)
        << "what the table leaves keeps the preset";
    EXPECT_EQ(look.faint_bg_color, preset.faint_bg_color);

    const ui::Spacing spacing = ui::spacing(driver.context());
    EXPECT_EQ(spacing.item_spacing, (ui::Vec2{8, 8}));
    EXPECT_EQ(spacing.button_padding, (ui::Vec2{12, 6}));
    EXPECT_EQ(spacing.interact_size, (ui::Vec2{40, 28}));
}

// Setting CHIRPEX_DEMO to any value, even an empty one or "0", turns the demo on. An empty
// LOCALAPPDATA counts as set, with an empty string.
TEST(ProcessEnvironment, AnyDemoValueCountsAndAnEmptyFolderIsSet) {
    unsetenv("CHIRPEX_DEMO");
    unsetenv("LOCALAPPDATA");
    AppEnvironment e = process_environment();
    EXPECT_FALSE(e.demo);
    EXPECT_FALSE(e.local_app_data.has_value());
    ASSERT_TRUE(e.platform && e.platform->open_file && e.platform->save_file && e.platform->play);
    for (const char* value : {"", "0", "yes"}) {
        setenv("CHIRPEX_DEMO", value, 1);
        EXPECT_TRUE(process_environment().demo) << "'" << value << "'";
    }
    setenv("LOCALAPPDATA", "", 1);
    EXPECT_EQ(process_environment().local_app_data, std::string());
    // The variables are process-wide, so they are cleared again for the tests that follow.
    unsetenv("CHIRPEX_DEMO");
    unsetenv("LOCALAPPDATA");
}

class UserFont : public WindowApp {
  protected:
    // Writes bytes to the fixed font path below base and creates the folders on the way.
    void put_font(const std::filesystem::path& base, const ByteList& bytes) {
        const std::filesystem::path file = base / "Microsoft/Windows/Fonts/CorvantisSans-Roman.ttf";
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(write_whole_file(file.string(), bytes).ok());
    }
    // Returns the proportional family list the window builds when local_app_data is the folder to
    // look in.
    std::vector<std::string> proportional(const std::optional<std::string>& local_app_data) {
        return window_font_definitions(driver.context(), local_app_data)
            .families[ui::Family::Proportional];
    }
    const std::vector<std::string> defaults =
        ui::default_font_definitions().families[ui::Family::Proportional];
};

// A font file that loads and draws is put first, as "sans", ahead of the defaults. Anything
// missing, empty, truncated or flawed leaves the defaults alone.
TEST_F(UserFont, AUsableFileGoesFirstAndAnythingElseIsSkipped) {
    std::vector<std::string> with_sans = defaults;
    with_sans.insert(with_sans.begin(), "sans");
    struct Case {
        const char* what;
        std::optional<ByteList> file;  // none: no file there
        std::vector<std::string> family;
    };
    const Case cases[] = {
        {"an installed font", test::installed_font("DejaVuSans.ttf"), with_sans},
        {"a tiny font", test::square_font(), with_sans},
        {"no file", std::nullopt, defaults},
        {"an empty file", ByteList{}, defaults},
        {"a truncated font", ByteList(600, 0), defaults},
        // FreeType, where it rasterises for the atlas, reads the glyph outside the file as an
        // empty one, and the font draws '!' as a blank.
        {"a font that crashes stb_truetype", test::square_font(test::FontFlaw::GlyphOutsideFile),
         atlas_rasterises_with_freetype ? with_sans : defaults},
        {"a font whose glyphs have no advance",
         test::square_font(test::FontFlaw::NoHorizontalMetrics), defaults},
        {"a font whose letters bake into nothing", test::square_font(test::FontFlaw::Inkless),
         defaults},
    };
    // Each case uses its own numbered folder, so a file from one case is never seen by another.
    int n = 0;
    for (const Case& c : cases) {
        const std::filesystem::path base = dir / std::to_string(n++);
        std::filesystem::create_directories(base);
        if (c.file) put_font(base, *c.file);
        EXPECT_EQ(proportional(base.string()), c.family) << c.what;
    }
    EXPECT_EQ(proportional(std::nullopt), defaults) << "LOCALAPPDATA not set";

    // The monospace family never changes.
    put_font(dir / "mono", test::square_font());
    EXPECT_EQ(window_font_definitions(driver.context(), (dir / "mono").string())
                  .families[ui::Family::Monospace],
              ui::default_font_definitions().families[ui::Family::Monospace]);
}

// A pipe in the font's place is never opened: reading it would wait for a writer.
TEST_F(UserFont, APipeInTheFontsPlaceIsNeverOpened) {
    const std::filesystem::path pipe = dir / "Microsoft/Windows/Fonts/CorvantisSans-Roman.ttf";
    std::filesystem::create_directories(pipe.parent_path());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The pipe is treated like an unusable file, and the call must return rather than block.
    EXPECT_EQ(proportional(dir.string()), defaults);
}

// An empty folder value is used as a relative path, so the font is looked for under the working
// directory.
TEST_F(UserFont, AnEmptyFolderValueLooksBelowTheWorkingDirectory) {
    put_font(dir, test::square_font());
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is changed back before the
    // expectation is checked.
    std::filesystem::current_path(dir);
    const std::vector<std::string> family = proportional(std::string());
    std::filesystem::current_path(before);
    EXPECT_EQ(family.front(), "sans");
}

// With a flawed font at the font path, creating the window must still succeed and draw its first
// frames.
TEST_F(UserFont, TheWindowOpensWithAFlawedFontInPlace) {
    put_font(dir, test::square_font(test::FontFlaw::GlyphOutsideFile));
    environment.local_app_data = dir.string();
    open();
    EXPECT_TRUE(driver.has_text("Ready"));
}

}  // namespace
}  // namespace chirpex
