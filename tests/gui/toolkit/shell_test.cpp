// SPDX-License-Identifier: GPL-2.0-or-later
// The window shell in a real window on a virtual display (skipped where none can be started).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "gui/virtual_display.h"
#include "test_support.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome run(const std::string& command) {
    Outcome r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// "key value..." lines of a script's output; later keys replace earlier ones.
std::map<std::string, std::string> fields(const std::string& out) {
    std::map<std::string, std::string> f;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto space = line.find(' ');
        if (space != std::string::npos) f[line.substr(0, space)] = line.substr(space + 1);
    }
    return f;
}

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "xprop"}) {
            if (!chirpex::testing::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
        }
        dir_ = std::filesystem::temp_directory_path() /
               ("chirpex-shell-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // Runs the script on a fresh virtual display; its first argument is the probe, its second
    // the test's directory.
    Outcome on_virtual_display(const std::string& script) {
        using chirpex::testing::quoted;
        const auto path = dir_ / "script.sh";
        std::ofstream(path) << ". " << quoted(CHIRPEX_VIRTUAL_DISPLAY) << "\n" << script;
        return run("cd " + quoted(dir_.string()) + " && XDG_RUNTIME_DIR=" + quoted(dir_.string()) +
                   " timeout 120 " +
                   chirpex::testing::on_virtual_display(
                       path.string(), quoted(CHIRPEX_SHELL_PROBE) + " " + quoted(dir_.string())) +
                   " 2>&1");
    }

    std::filesystem::path dir_;
};

// Starts the probe with the given options in the background as $PID and waits for its window.
constexpr const char* start_probe = R"sh(
start() {
    # Under the leak checker the window system's libraries (the keyboard map of X, the GL
    # driver) leave blocks at exit that are none of the shell's; memory errors are still caught.
    # No session bus: nothing may start one for the test.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" DBUS_SESSION_BUS_ADDRESS=disabled: \
        "$P" Chirpex 1220 800 900 600 "$@" >"$D/probe.out" 2>"$D/probe.err" &
    PID=$!
    WID=$(wait_for_window '^Chirpex$' 600)
    # Drawing starts after the window appears; a sanitizer build takes its time. A probe that
    # has ended will draw nothing: what it said is the answer.
    n=0
    while ! grep -q '^ready' "$D/probe.out" && [ $n -lt 600 ]; do
        kill -0 $PID 2>/dev/null || { echo "the probe ended before it was ready:"; cat "$D/probe.err"; break; }
        sleep 0.1; n=$((n + 1))
    done
}
stop() {
    kill -TERM $PID
    wait $PID
    echo "$1_status $?"
    sed "s/^/$1_/" "$D/probe.out"
    cat "$D/probe.err"
}
P="$1"; D="$2"
)sh";

TEST_F(ShellTest, OpensTheDescribedWindowSleepsWhileIdleAndEndsOnSigterm) {
    const Outcome r = on_virtual_display(std::string(start_probe) + R"sh(
start
echo "window $WID"
xwininfo -id "$WID" | sed -n 's/^ *Width: *\([0-9]*\)/width \1/p; s/^ *Height: *\([0-9]*\)/height \1/p'
xprop -id "$WID" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/minimum \1 \2/p'
sleep 1
t0=$(date +%s%N); a=$(awk '{print $14 + $15}' /proc/$PID/stat)
sleep 3
t1=$(date +%s%N); b=$(awk '{print $14 + $15}' /proc/$PID/stat)
echo "idle_cpu_ticks $((b - a))"
echo "idle_ms $(( (t1 - t0) / 1000000 ))"
echo "ticks_per_second $(getconf CLK_TCK)"
if [ -x /usr/bin/import ] && [ -x /usr/bin/convert ]; then
    /usr/bin/import -window root "$D/shot.png"
    echo "pixel $(/usr/bin/convert "$D/shot.png" -format '%[hex:p{800,700}]' info:)"
fi
stop idle
)sh");
    const auto f = fields(r.out);
    ASSERT_TRUE(f.contains("window") && !f.at("window").empty()) << r.out;
    EXPECT_EQ(f.at("width"), "1220") << r.out;
    EXPECT_EQ(f.at("height"), "800") << r.out;
    EXPECT_EQ(f.at("minimum"), "900 600") << r.out;

    const double cpu_seconds =
        std::stod(f.at("idle_cpu_ticks")) / std::stod(f.at("ticks_per_second"));
    const double idle_seconds = std::stod(f.at("idle_ms")) / 1000.0;
    EXPECT_LT(cpu_seconds / idle_seconds, 0.01) << r.out;
    // Nothing asked for frames: only the first ones and the window's own events drew any.
    EXPECT_LT(std::stol(f.at("idle_frames")), 20) << r.out;

    if (f.contains("pixel")) {
        EXPECT_EQ(f.at("pixel").substr(0, 6), "111318") << "the panel's fill is drawn";
    }
    EXPECT_EQ(f.at("idle_status"), "0") << r.out;
}

TEST_F(ShellTest, RepaintRequestsDrawFramesAndAreHarmlessAfterTheWindowCloses) {
    const Outcome r = on_virtual_display(std::string(start_probe) + R"sh(
start --tick 50
sleep 1.5
stop tick
start --after 100
sleep 1.5
stop after
)sh");
    const auto f = fields(r.out);
    ASSERT_TRUE(f.contains("tick_frames") && f.contains("after_frames")) << r.out;
    // A repaint every 50 ms from another thread, for about 1.5 s (some merge on a loaded machine).
    // The thread goes on asking after the window has closed, while the process ends.
    EXPECT_GE(std::stol(f.at("tick_frames")), 10) << r.out;
    EXPECT_EQ(f.at("tick_status"), "0") << r.out;
    // Each frame asks for the next one 100 ms later.
    EXPECT_GE(std::stol(f.at("after_frames")), 6) << r.out;
    EXPECT_LE(std::stol(f.at("after_frames")), 35) << r.out;
    EXPECT_EQ(f.at("after_status"), "0") << r.out;
}

TEST(Shell, WithoutADisplayItReportsAClearError) {
    const auto runtime = std::filesystem::temp_directory_path();
    const Outcome r = run("env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR='" + runtime.string() +
                          "' timeout 30 '" CHIRPEX_SHELL_PROBE "' Chirpex 1220 800 900 600 2>&1");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("cannot open the window: no display found"), std::string::npos) << r.out;
}

}  // namespace
