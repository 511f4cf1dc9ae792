// SPDX-License-Identifier: GPL-2.0-or-later
// The real program on a virtual display, driven with xdotool: its window, its look, playback
// through SDL's disk driver, saving through the real dialog, and how it ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "codec/bits.h"
#include "codec/encoder.h"
#include "codec/file_io.h"
#include "codec/framing.h"
#include "codec/plan.h"
#include "gui/virtual_display.h"
#include "test_support.h"

namespace chirpex {
namespace {

namespace fs = std::filesystem;

// The sanitizers reserve far more address space than any cap would allow.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCanCapMemory = false;
#else
constexpr bool kCanCapMemory = true;
#endif

using testing::on_path;
using testing::on_virtual_display;
using testing::quoted;
using testing::slurp;

// Starts the program ($bin, the rest of the line its environment) and finds its window.
constexpr const char* kHelpers = R"sh(
start() {
  env "$@" "$bin" >"$out/stdout" 2>"$out/stderr" &
  pid=$!
  wid=$(wait_for_window '^Chirpex$' 200) || { echo "no window"; finish; exit 3; }
  echo "window $wid"
  sleep 1
}
click() { xdotool mousemove --window "$wid" $1 $2 click 1; }
# Seconds per frame typed into its field (a ctrl+click makes the drag value a text field), then
# the pointer over the encode button, ready to click it.
type_frame_length() {
  xdotool mousemove --window "$wid" $frame_length; sleep 0.3
  xdotool keydown ctrl; sleep 0.3; xdotool click 1; sleep 0.3; xdotool keyup ctrl; sleep 0.3
  xdotool key ctrl+a; sleep 0.2
  xdotool type --delay 50 "$1"; sleep 0.2
  xdotool key Return; sleep 0.5
  xdotool mousemove --window "$wid" $encode; sleep 0.3
}
finish() {
  kill -TERM "$pid"
  begin=$(date +%s%N)
  wait "$pid"; echo $? > "$out/status"
  echo $(( ($(date +%s%N) - begin) / 1000000 )) > "$out/exit_ms"
}
# Clicks that reach the window while a dialog is open come through after it: click again only
# when no dialog has come for a good while (the encoding may not have finished yet).
open_save_dialog() {
  dialog=""; tries=0
  while [ -z "$dialog" ] && [ $tries -lt 4 ]; do
    click $save
    tries=$((tries + 1)); i=0
    while [ -z "$dialog" ] && [ $i -lt 40 ]; do
      sleep 0.2; i=$((i + 1))
      for w in $(xdotool search --onlyvisible --name '^chirpex$' 2>/dev/null); do
        [ "$w" != "$wid" ] && dialog=$w
      done
    done
  done
  [ -n "$dialog" ] || { echo "no dialog after $tries clicks"; finish; exit 4; }
  echo "dialog $dialog after $tries clicks"
}
)sh";

constexpr const char* kIdle = R"sh(
start
xwininfo -id "$wid" > "$out/xwininfo"
xprop -id "$wid" WM_NORMAL_HINTS > "$out/hints"
# A busy machine may not have drawn the first frame yet.
i=0
while [ $i -lt 20 ]; do
  import -window "$wid" "$out/shot.png"
  /usr/bin/convert "$out/shot.png" "$out/shot.ppm"
  [ "$(/usr/bin/convert "$out/shot.png" -format '%[fx:mean > 0.02]' info:)" = 1 ] && break
  i=$((i + 1)); sleep 0.25
done
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks); sleep 3; echo "$before $(ticks)" > "$out/ticks"
grep -c 'libgtk-3' "/proc/$pid/maps" > "$out/gtk_mappings"
finish
)sh";

// The demo's encoding saved through the real dialog under a typed path.
constexpr const char* kDemoSave = R"sh(
start CHIRPEX_DEMO=
open_save_dialog
# The dialog may not take keys at once on a busy machine: type again while it stays open.
attempt=0
while [ ! -s "$out/saved.wav" ] && [ $attempt -lt 4 ]; do
  sleep 1
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 5 "$out/saved.wav"
  xdotool key Return
  i=0; while [ ! -s "$out/saved.wav" ] && [ $i -lt 50 ]; do i=$((i + 1)); sleep 0.1; done
  attempt=$((attempt + 1))
done
echo "saved after $attempt attempts"
sleep 0.5
finish
)sh";

// The demo's encoding played on SDL's disk driver, one device buffer per millisecond.
constexpr const char* kDemoPlay = R"sh(
start CHIRPEX_DEMO= SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/played.raw" SDL_DISKAUDIODELAY=1
tries=0
# A second click while the sound plays would be on Stop: wait well for the first one.
while [ ! -e "$out/played.raw" ] && [ $tries -lt 5 ]; do
  click $play
  tries=$((tries + 1)); i=0
  while [ ! -e "$out/played.raw" ] && [ $i -lt 30 ]; do sleep 0.1; i=$((i + 1)); done
done
echo "playing after $tries clicks"
i=0
while [ "$(stat -c %s "$out/played.raw" 2>/dev/null || echo 0)" -lt "$want" ] && [ $i -lt 200 ]; do
  i=$((i + 1)); sleep 0.1
done
import -window "$wid" "$out/shot.png"
/usr/bin/convert "$out/shot.png" "$out/shot.ppm"
finish
)sh";

// A signal ($signal) while the save dialog is open; with $replace, while the dialog asks whether
// to replace an existing file. A shell starts a program in the background with SIGINT ignored:
// it is given back its default first, as a terminal would.
constexpr const char* kDialogSignal = R"sh(
echo old > "$out/existing.wav"
start --default-signal=INT CHIRPEX_DEMO=
open_save_dialog
if [ -n "$replace" ]; then
  sleep 1
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 5 "$out/existing.wav"
  # Escape takes the name's completion away; Return then asks the question.
  xdotool key Escape; sleep 0.3; xdotool key Return; sleep 1.5
fi
import -window root "$out/dialog.png"
kill -$signal "$pid"
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
if kill -0 "$pid" 2>/dev/null; then echo hung > "$out/hung"; kill -KILL "$pid"; fi
finish
)sh";

// A display without OpenGL 3 (the software renderer held to 2.1): the reason comes in a message
// box, whose OK is pressed with Return.
constexpr const char* kNoOpenGl3 = R"sh(
env MESA_GL_VERSION_OVERRIDE=2.1 LIBGL_ALWAYS_SOFTWARE=1 "$bin" >"$out/stdout" 2>"$out/stderr" &
pid=$!
box=$(wait_for_window '^Chirpex$' 100)
if [ -n "$box" ]; then
  sleep 0.5
  import -window "$box" "$out/box.png"
  /usr/bin/convert "$out/box.png" "$out/box.ppm"
  xdotool windowfocus --sync "$box"; xdotool key Return
fi
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
if kill -0 "$pid" 2>/dev/null; then echo hung > "$out/hung"; kill -KILL "$pid"; fi
wait "$pid"; echo $? > "$out/status"
)sh";

// The longest frame (32 s) typed in, then the window's address space capped a little above what
// it uses, so that its encoding runs out of memory in the transform's library while it plans;
// the window is looked at a few seconds later.
constexpr const char* kJobOutOfMemory = R"sh(
start
type_frame_length 32
used=$(awk '/^VmSize/ {print $2 * 1024}' "/proc/$pid/status")
prlimit --pid "$pid" --as=$((used + 24 * 1024 * 1024)):
xdotool click 1
sleep 3
kill -0 "$pid" 2>/dev/null && echo alive > "$out/alive"
import -window "$wid" "$out/shot.png"
prlimit --pid "$pid" --as=unlimited:
finish
)sh";

// A frame of 30 s (typed into the frame length after a ctrl+click) makes an encoding that is
// still running when the window is closed.
constexpr const char* kLongJob = R"sh(
start
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
attempt=0
while [ ! -e "$out/job" ] && [ $attempt -lt 3 ]; do
  type_frame_length 30
  before=$(ticks)
  xdotool click 1
  # An idle window burns no CPU; the encoding of a 30 s frame burns it for a good while.
  sleep 0.5
  [ $(($(ticks) - before)) -ge 10 ] && echo running > "$out/job"
  attempt=$((attempt + 1))
done
echo "job after $attempt attempts"
finish
)sh";

class RealWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb, xdotool";
        std::string pattern = (fs::temp_directory_path() / "chirpex-window-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs a driver script with the given shell variables under a fresh virtual display.
    void drive(const char* script, const std::string& variables = "",
               const std::string& status = "0\n") const {
        const fs::path file = dir_ / "drive.sh";
        // The points to click ($save, $play, $encode, $frame_length) come from the file that the
        // Windows program's window test reads too.
        std::ofstream(file) << "bin=" << quoted(CHIRPEX_BINARY) << "\nout=" << quoted(dir_.string())
                            << "\n. " << quoted(CHIRPEX_WINDOW_POINTS) << "\n. "
                            << quoted(CHIRPEX_VIRTUAL_DISPLAY) << "\n"
                            << variables << kHelpers << script;
        // GTK complains and may stall without these; leak reports from GTK are not ours.
        const std::string command =
            "cd " + quoted(dir_.string()) + " && env HOME=" + quoted(dir_.string()) +
            " NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory ASAN_OPTIONS=detect_leaks=0"
            " TSAN_OPTIONS=halt_on_error=1 timeout 120 " +
            on_virtual_display(file.string()) + " >" + quoted((dir_ / "log").string()) + " 2>&1";
        // A window that the program could not show in time (a busy machine) gets one more try
        // on a fresh display.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::system(command.c_str());
            if (slurp(dir_ / "log").find("no window") == std::string::npos) break;
        }
        EXPECT_EQ(slurp(dir_ / "status"), status)
            << "the program's status (SIGTERM ends the window with 0); " << slurp(dir_ / "log")
            << slurp(dir_ / "stderr");
    }

    fs::path dir_;
};

struct Image {
    int width = 0, height = 0;
    std::string pixels;  // RGB
    std::uint32_t at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return static_cast<std::uint32_t>(static_cast<unsigned char>(pixels[i])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(pixels[i + 1])) << 8 |
               static_cast<unsigned char>(pixels[i + 2]);
    }
};

Image read_ppm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int depth = 0;
    Image image;
    in >> magic >> image.width >> image.height >> depth;
    in.get();
    image.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(depth, 255);
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height * 3);
    return image;
}

TEST_F(RealWindow, OpensAtItsSizeInItsLookAndIdlesWithoutCpu) {
    drive(kIdle);
    const std::string info = slurp(dir_ / "xwininfo");
    EXPECT_NE(info.find("Width: 1220"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 800"), std::string::npos) << info;
    const std::string hints = slurp(dir_ / "hints");
    EXPECT_NE(hints.find("minimum size: 900 by 600"), std::string::npos) << hints;

    const Image shot = read_ppm(dir_ / "shot.ppm");
    ASSERT_EQ(shot.width, 1220);
    ASSERT_EQ(shot.height, 800);
    struct Spot {
        const char* what;
        int x, y;
        std::uint32_t colour;
    };
    const Spot spots[] = {
        {"central panel below the cards", 1000, 600, 0x111318},
        {"status bar", 1000, 790, 0x111318},
        {"settings card", 20, 400, 0x1A1D24},
        {"message card", 1194, 200, 0x1A1D24},
        // A 1-point line on the centres of the settings column's last pixel column, in its own
        // colour rather than spread at half strength over two columns.
        {"settings column separator", 309, 400, 0x282C36},
        {"central panel beside the separator", 310, 400, 0x111318},
        // The style the library draws with, not only the look the window handed the toolkit.
        {"selected mode tab", 318, 18, 0x3A5696},
        {"encode button", 337, 242, 0x232730},
    };
    for (const Spot& s : spots) {
        EXPECT_EQ(shot.at(s.x, s.y), s.colour) << s.what << std::hex << ": " << shot.at(s.x, s.y)
                                               << " at " << std::dec << s.x << "," << s.y;
    }
    // The status bar's separator: one whole row in the stroke's colour, between panel fills.
    int separator_rows = 0;
    for (int y = 700; y < 800; ++y) {
        const std::uint32_t c = shot.at(1000, y);
        EXPECT_TRUE(c == 0x111318 || c == 0x282C36) << std::hex << c << std::dec << " at y " << y;
        separator_rows += c == 0x282C36;
    }
    EXPECT_EQ(separator_rows, 1);

    // The dialogs' toolkit is loaded with the first dialog, not with the window.
    EXPECT_EQ(slurp(dir_ / "gtk_mappings"), "0\n");

    long before = 0, after = 0;
    std::istringstream(slurp(dir_ / "ticks")) >> before >> after;
#ifndef __SANITIZE_THREAD__  // the race detector's own thread wakes up by itself
    // Three seconds are 300 clock ticks: an idle window stays below 1 % of them.
    EXPECT_LT(after - before, 3) << "ticks while idle";
#endif
}

TEST_F(RealWindow, TheDemoSavesWhatTheCommandLineWrites) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the dialog's libraries, not built for the race detector, report races";
#endif
    drive(kDemoSave);
    const fs::path reference = dir_ / "reference.wav";
    const std::string encode = quoted(CHIRPEX_BINARY) + " encode --text 'Hello from Atlanta' -o " +
                               quoted(reference.string()) + " 2>/dev/null";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    const std::string saved = slurp(dir_ / "saved.wav");
    EXPECT_FALSE(saved.empty()) << "the dialog saved nothing";
    EXPECT_TRUE(saved == slurp(reference)) << "the saved file differs from chirpex encode's";
}

TEST_F(RealWindow, TheDemoPlaysExactlyItsSamples) {
    // What the window encodes at start, made here with the codec's own calls.
    const Result<FramePlan> plan = plan_for_settings(Settings{});
    ASSERT_TRUE(plan.ok());
    const FramedMessage framed = frame_message(*plan, bytes_to_bits("Hello from Atlanta"));
    ProgressCounter counter{0};
    const Result<SampleList> samples = encode_frames(*plan, framed.frames, counter);
    ASSERT_TRUE(samples.ok());
    const std::size_t want = samples->size() * sizeof(float) + 256 * 1024;

    drive(kDemoPlay, "want=" + std::to_string(want) + "\n");

    const std::string raw = slurp(dir_ / "played.raw");
    std::vector<float> played(raw.size() / sizeof(float));
    std::memcpy(played.data(), raw.data(), played.size() * sizeof(float));
    // The driver's lead of silence, then exactly the samples (which may begin with zeros).
    const auto first_sound = [](const auto& list) {
        return std::find_if(list.begin(), list.end(), [](float x) { return x != 0.0F; }) -
               list.begin();
    };
    const std::ptrdiff_t lead = first_sound(played) - first_sound(*samples);
    ASSERT_GE(lead, 0);
    ASSERT_GE(played.size(), lead + samples->size()) << "not all of the sound was played";
    EXPECT_TRUE(std::equal(samples->begin(), samples->end(), played.begin() + lead));

    // The frame card's strip has a 1-point outline: in a column through it, one whole row in the
    // outline's colour at its top and one at its bottom, none spread at half strength.
    const Image shot = read_ppm(dir_ / "shot.ppm");
    ASSERT_EQ(shot.height, 800);
    int outline_rows = 0;
    // Above the status bar and its own separator line.
    for (int y = 420; y < 740; ++y) outline_rows += shot.at(700, y) == 0x282C36;
    EXPECT_EQ(outline_rows, 2);
}

// The dialog's own loop sees SIGTERM and SIGINT: the dialog closes as cancelled and the window
// ends as it does without one.
TEST_F(RealWindow, ASignalEndsTheWindowWhileADialogIsOpen) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the dialog's libraries, not built for the race detector, report races";
#endif
    struct Case {
        const char* signal;
        bool replace;
    };
    for (const Case& one : {Case{"TERM", false}, Case{"INT", false}, Case{"TERM", true}}) {
        SCOPED_TRACE(std::string("SIG") + one.signal + (one.replace ? " at the question" : ""));
        drive(kDialogSignal,
              std::string("signal=") + one.signal + "\nreplace=" + (one.replace ? "1" : "") + "\n");
        EXPECT_TRUE(fs::exists(dir_ / "dialog.png")) << slurp(dir_ / "log");
        EXPECT_FALSE(fs::exists(dir_ / "hung")) << "still running 10 s after the signal";
        EXPECT_EQ(slurp(dir_ / "existing.wav"), "old\n") << "a cancelled dialog replaces nothing";
        fs::remove(dir_ / "hung");
        fs::remove(dir_ / "dialog.png");
    }
}

// Started from a desktop's menu nobody reads standard error: a window that cannot open on a
// display it reached shows why in a box there, and ends with status 1 once it is closed.
TEST_F(RealWindow, AWindowThatCannotOpenSaysWhyInAMessageBox) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the dialog's libraries, not built for the race detector, report races";
#endif
    drive(kNoOpenGl3, "", "1\n");
    const std::string said = slurp(dir_ / "stderr");
    EXPECT_NE(said.find("cannot start OpenGL 3"), std::string::npos) << said;
    ASSERT_TRUE(fs::exists(dir_ / "box.ppm")) << "no message box; " << slurp(dir_ / "log");
    EXPECT_FALSE(fs::exists(dir_ / "hung")) << "Return did not close the box";
    // The text is drawn: dark pixels on the box's light ground, a line's worth of them.
    const Image box = read_ppm(dir_ / "box.ppm");
    int dark = 0;
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) dark += (box.at(x, y) & 0x808080) == 0;
    }
    EXPECT_GT(dark, 200) << "a box of " << box.width << " x " << box.height;
}

// The program and its window module each hold a copy of the codec, and the transform's library
// calls the program's allocator: the module's job must still fail alone.
TEST_F(RealWindow, AJobThatRunsOutOfMemoryWhilePlanningLeavesTheWindowOpen) {
    if (!kCanCapMemory) GTEST_SKIP() << "no address-space cap under the sanitizers";
    if (!on_path("prlimit")) GTEST_SKIP() << "needs prlimit";
    drive(kJobOutOfMemory);
    EXPECT_TRUE(fs::exists(dir_ / "alive")) << slurp(dir_ / "log") << slurp(dir_ / "stderr");
    EXPECT_EQ(slurp(dir_ / "stderr").find("out of memory"), std::string::npos)
        << slurp(dir_ / "stderr");
}

TEST_F(RealWindow, ClosingDuringALongEncodingEndsAtOnce) {
    drive(kLongJob);
    EXPECT_EQ(slurp(dir_ / "job"), "running\n") << "the encoding did not start";
    const long exit_ms = std::stol("0" + slurp(dir_ / "exit_ms"));
    EXPECT_LT(exit_ms, 1000) << "milliseconds from SIGTERM to the end";
}

}  // namespace
}  // namespace chirpex
