// The real dialog, shown by a small probe program on a virtual display and driven with xdotool.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace chirpex {
namespace {

namespace fs = std::filesystem;

// Wraps text in single quotes for sh. Each quote inside becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Reads the whole file as bytes. A file that was never written gives an empty string, so the
// comparison fails instead of the test crashing.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asks the shell whether the program can be found; command -v exits with 0 only when it can.
bool on_path(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits for the dialog, opens its location entry, types the path and accepts it.
constexpr const char* kDriver = R"(
probe="$1"; target="$2"; out="$3"
"$probe" open > "$out" 2>/dev/null &
pid=$!
wid=""; i=0
while [ -z "$wid" ] && [ $i -lt 300 ]; do
  wid=$(xdotool search --onlyvisible --name '^dialog_probe$' 2>/dev/null | head -n 1)
  i=$((i + 1)); sleep 0.05
done
[ -n "$wid" ] || { kill "$pid"; exit 3; }
sleep 0.3
xdotool windowfocus --sync "$wid"
xdotool key ctrl+l; sleep 0.3
xdotool key ctrl+a
xdotool type --delay 5 "$target"; sleep 0.3
xdotool key Return
wait "$pid"
)";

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
        // HOME points at the test's temporary directory, which TearDown removes.
        return "env HOME=" + quoted(dir_.string()) +
               " NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory ASAN_OPTIONS=detect_leaks=0 ";
    }

    fs::path dir_;
};

TEST_F(NativeDialog, OpenReturnsThePathTypedIntoTheRealDialog) {
    // Skips rather than fails where the tools are not installed.
    if (!on_path("xvfb-run") || !on_path("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
    // The folder and file names hold blanks, so the path must survive both quoting through sh and
    // typing into the dialog.
    fs::create_directory(dir_ / "some folder");
    const fs::path target = dir_ / "some folder" / "pick me.bin";
    std::ofstream(target) << "abc";
    const fs::path script = dir_ / "drive.sh";
    std::ofstream(script) << kDriver;
    const fs::path out = dir_ / "out.txt";

    // xvfb-run -a picks a free display number, and timeout caps the whole run at 60 s if the
    // dialog never appears.
    const std::string command =
        environment() + "timeout 60 xvfb-run -a -s '-screen 0 1600x1000x24' sh " +
        quoted(script.string()) + " " + quoted(CHIRPEX_DIALOG_PROBE) + " " +
        quoted(target.string()) + " " + quoted(out.string()) + " >/dev/null 2>&1";
    // The exit status is ignored; the probe's output file alone decides the result.
    std::system(command.c_str());
    EXPECT_EQ(slurp(out), "chosen " + target.string() + "\n");
}

TEST_F(NativeDialog, WithoutADisplayEveryDialogIsACancel) {
    const fs::path out = dir_ / "out.txt";
    const std::string probe = quoted(CHIRPEX_DIALOG_PROBE);
    // With both display variables unset, each of the three probe calls (open, open with a filter,
    // and save) must print cancelled.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + environment() + "sh -c " +
                                quoted(probe + " open; " + probe + " open 'WAV audio' wav; " +
                                       probe + " save 'WAV audio' wav chirpex.wav") +
                                " >" + quoted(out.string()) + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // sh -c returns the status of its last command, here the save call, which exits with 0 after a
    // cancel.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(out), "cancelled\ncancelled\ncancelled\n");
}

}  // namespace
}  // namespace chirpex
