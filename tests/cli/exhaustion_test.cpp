// SPDX-License-Identifier: GPL-2.0-or-later
// The real program in an address space too small for its work, and with threads it cannot
// start: it must end with its result or with the one line that names what ran out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli_support.h"

namespace chirpex {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

const std::string kOutOfMemory = "error: out of memory\n";
const std::string kNoThread = "error: could not start a thread\n";

struct Limits {
    std::uint64_t address_space;              // bytes
    std::optional<std::uint64_t> stack = {};  // bytes; also each new thread's stack size
};

class Exhaustion : public testing::ScratchDir {
  protected:
    void SetUp() override {
        if (testing::kSanitized)
            GTEST_SKIP() << "a sanitizer's shadow memory needs more address space";
        ScratchDir::SetUp();
    }

    // The program once under each set of limits, all at the same time, each with its own
    // files for the streams and for "{out}" in the arguments. Status 127 is the loader's.
    std::vector<testing::ProgramRun> run_limited(const std::vector<std::string>& args,
                                                 const std::vector<Limits>& limits) {
        struct Child {
            std::vector<std::string> words;
            std::string out_path, err_path;
            pid_t pid = -1;
        };
        std::vector<Child> children(limits.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
            Child& child = children[i];
            const std::string n = std::to_string(i);
            child.out_path = path("stdout-" + n);
            child.err_path = path("stderr-" + n);
            child.words = {CHIRPEX_BINARY};
            for (const std::string& arg : args) {
                child.words.push_back(arg == "{out}" ? path("out-" + n) : arg);
            }
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            Child& child = children[i];
            std::vector<char*> argv;
            for (std::string& word : child.words) argv.push_back(word.data());
            argv.push_back(nullptr);
            child.pid = fork();
            if (child.pid == 0) {
                const int out = open(child.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                const int err = open(child.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
                const rlimit as{limits[i].address_space, limits[i].address_space};
                if (setrlimit(RLIMIT_AS, &as) != 0) _exit(126);
                if (limits[i].stack) {
                    const rlimit stack{*limits[i].stack, *limits[i].stack};
                    if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(126);
                }
                execv(argv[0], argv.data());
                _exit(127);
            }
        }
        std::vector<testing::ProgramRun> runs;
        for (const Child& child : children) {
            int status = 0;
            EXPECT_EQ(waitpid(child.pid, &status, 0), child.pid);
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 126)
                << "the limits could not be set";
            runs.push_back({WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                            testing::slurp(child.out_path), testing::slurp(child.err_path)});
        }
        return runs;
    }
};

// One command and how it ends when memory suffices.
struct Case {
    const char* name;
    // "{dir}" stands for the scratch folder, "{out}" for an output file of each run's own
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err_start;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

enum class Ending { NotStarted, Normal, Exhausted, Wrong };

class EveryLimit : public Exhaustion, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        Exhaustion::SetUp();
        if (IsSkipped()) return;
        const testing::ProgramRun r = run_program({"encode", "--text", "Hi", "-o", path("hi.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    std::vector<Ending> probe(const std::vector<std::uint64_t>& address_spaces) {
        std::vector<std::string> args = GetParam().args;
        for (std::string& arg : args) {
            if (const std::size_t at = arg.find("{dir}"); at != std::string::npos) {
                arg.replace(at, 5, dir_.string());
            }
        }
        std::vector<Limits> limits;
        for (const std::uint64_t bytes : address_spaces) limits.push_back({bytes});
        const std::vector<testing::ProgramRun> runs = run_limited(args, limits);

        const Case& c = GetParam();
        std::vector<Ending> endings;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const testing::ProgramRun& r = runs[i];
            if (r.status == 127) {
                endings.push_back(Ending::NotStarted);
            } else if (r.status == c.status && r.out == c.out && r.err.starts_with(c.err_start)) {
                endings.push_back(Ending::Normal);
            } else if (r.status == 1 && r.out.empty() &&
                       (r.err == kOutOfMemory || r.err == kNoThread)) {
                ++exhausted_;
                endings.push_back(Ending::Exhausted);
            } else {
                ADD_FAILURE() << "at " << address_spaces[i] / kKiB << " KiB: status " << r.status
                              << ", stdout '" << r.out.substr(0, 200) << "', stderr '"
                              << r.err.substr(0, 200) << "'";
                endings.push_back(Ending::Wrong);
            }
            tried_.emplace_back(address_spaces[i], endings.back());
        }
        return endings;
    }

    // The least limit, to within kStep, at which `reached` holds, by bisection from the
    // closest limits already tried on either side, assuming that more memory never gets the
    // program less far.
    template <class Reached>
    std::uint64_t least_limit(const Reached& reached) {
        std::uint64_t low = 0;
        std::uint64_t high = UINT64_MAX;
        for (const auto& [limit, ending] : tried_) {
            if (reached(ending)) {
                high = std::min(high, limit);
            } else {
                low = std::max(low, limit);
            }
        }
        while (high - low > kStep) {
            const std::uint64_t middle = low + (high - low) / 2;
            (reached(probe({middle})[0]) ? high : low) = middle;
        }
        return high;
    }

    static constexpr std::uint64_t kStep = 64 * kKiB;
    std::vector<std::pair<std::uint64_t, Ending>> tried_;
    int exhausted_ = 0;
};

// The limit where the program first gets to its normal end and the one where it first starts
// are found by bisection; the limits between them are then tried at even spacing, so that
// each stage of the work (arguments, GMP, framing, the transform, thread starts, the workers'
// buffers, the WAV) runs out of memory in turn. No limit tried is much below half of the one
// where the program starts: far above the size of its image, under which the loader may crash
// instead of saying why it cannot start.
TEST_P(EveryLimit, EndsNormallyOrNamesWhatRanOut) {
    std::uint64_t enough = 128 * kMiB;
    while (probe({enough})[0] != Ending::Normal) {
        ASSERT_LT(enough, 16 * kGiB) << "no limit lets the program end normally";
        enough *= 2;
    }
    const std::uint64_t ends = least_limit([](Ending e) { return e == Ending::Normal; });
    const std::uint64_t starts = least_limit([](Ending e) { return e != Ending::NotStarted; });
    constexpr std::uint64_t kSamples = 12;
    std::vector<std::uint64_t> samples;
    for (std::uint64_t i = 1; i < kSamples; ++i) {
        samples.push_back(starts + (ends - starts) * i / kSamples);
    }
    probe(samples);
    EXPECT_GT(exhausted_, 0) << "no limit ran out of memory between " << starts / kKiB << " and "
                             << ends / kKiB << " KiB";
    RecordProperty("starts_kib", std::to_string(starts / kKiB));
    RecordProperty("ends_kib", std::to_string(ends / kKiB));
    RecordProperty("runs", static_cast<int>(tried_.size()));
}

// A thread stack larger than the whole address space: no worker can start, while work without
// threads still runs under the same limits.
TEST_F(Exhaustion, ThreadsThatCannotStartEndTheRun) {
    rlimit stack{};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    if (stack.rlim_max != RLIM_INFINITY && stack.rlim_max < 8 * kGiB) {
        GTEST_SKIP() << "the stack limit cannot be raised to 8 GiB here";
    }
    ASSERT_EQ(run_program({"encode", "--text", "Hi", "-o", path("hi.wav")}).status, 0);
    const Limits limits{2 * kGiB, 8 * kGiB};

    const std::vector<std::string> runs[] = {
        {"encode", "--text", "Hi", "-o", path("x.wav")},
        {"decode", path("hi.wav")},
        {"decode", path("hi.wav"), "-o", path("x.bin")},
    };
    for (const std::vector<std::string>& args : runs) {
        const testing::ProgramRun r = run_limited(args, {limits})[0];
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, kNoThread) << args[0];
    }
    EXPECT_FALSE(std::filesystem::exists(path("x.wav")));
    EXPECT_FALSE(std::filesystem::exists(path("x.bin")));

    // An output written in place (it has a second name) is opened before the workers start, but
    // not touched until its first bytes are ready: it stays as it was.
    testing::spit(path("kept.wav"), "old contents");
    std::filesystem::create_hard_link(path("kept.wav"), path("second.wav"));
    const testing::ProgramRun kept =
        run_limited({"encode", "--text", "Hi", "-o", path("kept.wav")}, {limits})[0];
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, kNoThread);
    EXPECT_EQ(testing::slurp(path("kept.wav")), "old contents");

    const testing::ProgramRun lut = run_limited({"lut", "--rows", "1"}, {limits})[0];
    EXPECT_EQ(lut.status, 0) << lut.err;
    EXPECT_EQ(lut.err, "");
}

// The largest integer one argument can carry: GMP reads it, then the settings fail, before any
// transform or thread. The other two go all the way.
INSTANTIATE_TEST_SUITE_P(
    Commands, EveryLimit,
    ::testing::Values(
        Case{"LargestInteger",
             {"encode", "--int", std::string(131071, '9'), "--step", "0", "-o", "{out}"},
             1,
             "",
             "error: Hz per step must be between 0.001 and 1000\n"},
        Case{"Encode", {"encode", "--text", "Hi", "-o", "{out}"}, 0, "", "16 bits -> "},
        Case{"Decode", {"decode", "{dir}/hi.wav"}, 0, "Hi\n", "1 frames, 2 chunks"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chirpex
