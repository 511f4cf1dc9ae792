// SPDX-License-Identifier: GPL-2.0-or-later
// The real dialog, shown by a small probe program on a virtual display and driven with xdotool.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gui/virtual_display.h"
#include "test_support.h"

namespace chirpex {
namespace {

namespace fs = std::filesystem;

using testing::on_path;
using testing::on_virtual_display;
using testing::quoted;
using testing::slurp;

// Shell helpers of every driver script, which runs on a virtual display of its own: the probe's
// dialog window, and a later window of the same probe (a question it asks) that is neither the
// dialog nor a 1x1 or full-screen helper.
constexpr const char* kHelpers = R"sh(
dialog_window() {
  wid=$(wait_for_window '^dialog_probe$' 150) || { kill "$pid"; exit 3; }
  # Mapped is not yet ready for keys: a slow start (a sanitizer build, a busy machine) still
  # builds the dialog's widgets after its window shows.
  sleep 1
}
question_window() {
  qid=""; i=0
  while [ -z "$qid" ] && [ $i -lt 100 ]; do
    for w in $(xdotool search --onlyvisible --name '^$' 2>/dev/null); do
      size=$(xwininfo -id "$w" | sed -n 's/.*-geometry \([0-9]*x[0-9]*\).*/\1/p')
      case "$size" in 1x1|1600x1000|"") ;; *) qid=$w ;; esac
    done
    i=$((i + 1)); sleep 0.05
  done
  [ -n "$qid" ] || { kill "$pid"; exit 4; }
  sleep 0.3
}
)sh";

// Opens the location entry, types the path and accepts it.
constexpr const char* kOpenDriver = R"sh(
probe="$1"; target="$2"; out="$3"
"$probe" open > "$out" 2>/dev/null &
pid=$!
dialog_window
xdotool windowfocus --sync "$wid"
xdotool key ctrl+l; sleep 0.5
xdotool key ctrl+a
xdotool type --delay 20 "$target"; sleep 0.5
xdotool key Return
wait "$pid"
)sh";

// Accepts the suggested name in the working folder, where that file exists already: the
// dialog must ask first, and is then told to replace it.
constexpr const char* kSaveDriver = R"sh(
probe="$1"; out="$2"
"$probe" save 'WAV audio' wav chirpex.wav > "$out" 2>/dev/null &
pid=$!
dialog_window
xdotool windowfocus --sync "$wid"
xdotool key Return
question_window
kill -0 "$pid" && echo asked >> "$out.asked"
xdotool windowfocus --sync "$qid"
xdotool key Return
wait "$pid"
)sh";

class NativeDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "chirpex-dialog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // GTK complains and may stall without these; leak reports from GTK itself are not ours.
    std::string environment() const {
        return "env HOME=" + quoted(dir_.string()) +
               " NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory ASAN_OPTIONS=detect_leaks=0 ";
    }

    // Runs the driver script under a fresh virtual display, in the scratch folder.
    void drive(const char* driver, const std::string& arguments) const {
        const fs::path script = dir_ / "drive.sh";
        std::ofstream(script) << ". " << quoted(CHIRPEX_VIRTUAL_DISPLAY) << "\n"
                              << kHelpers << driver;
        const std::string command = "cd " + quoted(dir_.string()) + " && " + environment() +
                                    "timeout 60 " + on_virtual_display(script.string(), arguments) +
                                    " >/dev/null 2>&1";
        std::system(command.c_str());
    }

    fs::path dir_;
};

TEST_F(NativeDialog, OpenReturnsThePathTypedIntoTheRealDialog) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    fs::create_directory(dir_ / "some folder");
    const fs::path target = dir_ / "some folder" / "pick me.bin";
    std::ofstream(target) << "abc";
    const fs::path out = dir_ / "out.txt";
    const std::string arguments =
        quoted(CHIRPEX_DIALOG_PROBE) + " " + quoted(target.string()) + " " + quoted(out.string());
    drive(kOpenDriver, arguments);
    // Keys sent while a slow dialog still builds itself can be lost, and then it waits for good:
    // one more try tells a lost key from a dialog that answers wrongly.
    if (slurp(out).empty()) drive(kOpenDriver, arguments);
    EXPECT_EQ(slurp(out), "chosen " + target.string() + "\n");
}

TEST_F(NativeDialog, SaveSuggestsTheNameAndAsksBeforeReplacing) {
    if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    std::ofstream(dir_ / "chirpex.wav") << "keep";
    const fs::path out = dir_ / "out.txt";
    drive(kSaveDriver, quoted(CHIRPEX_DIALOG_PROBE) + " " + quoted(out.string()));
    EXPECT_EQ(slurp(dir_ / "out.txt.asked"), "asked\n");
    EXPECT_EQ(slurp(out), "chosen " + (dir_ / "chirpex.wav").string() + "\n");
    EXPECT_EQ(slurp(dir_ / "chirpex.wav"), "keep");  // choosing writes nothing
}

TEST_F(NativeDialog, WithoutADisplayEveryDialogIsACancel) {
    const fs::path out = dir_ / "out.txt";
    const std::string probe = quoted(CHIRPEX_DIALOG_PROBE);
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + environment() + "sh -c " +
                                quoted(probe + " open; " + probe + " open 'WAV audio' wav; " +
                                       probe + " save 'WAV audio' wav chirpex.wav") +
                                " >" + quoted(out.string()) + " 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(out), "cancelled\ncancelled\ncancelled\n");
}

}  // namespace
}  // namespace chirpex
