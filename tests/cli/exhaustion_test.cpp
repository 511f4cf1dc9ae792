// The real program in an address space too small for its work, and with threads it cannot
// start: it must end with its result or with the one line that names what ran out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_support.h"

namespace chirpex {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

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
        if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs more address space";
        ScratchDir::SetUp();
    }

    // The program under the limits, its streams in files; status 127 is the loader's.
    testing::ProgramRun run_limited(const std::vector<std::string>& args, const Limits& limits) {
        const std::string out_path = path("stdout.txt");
        const std::string err_path = path("stderr.txt");
        std::vector<std::string> words = {CHIRPEX_BINARY};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
            const rlimit as{limits.address_space, limits.address_space};
            if (setrlimit(RLIMIT_AS, &as) != 0) _exit(126);
            if (limits.stack) {
                const rlimit stack{*limits.stack, *limits.stack};
                if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(126);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_NE(WEXITSTATUS(status), 126) << "the limits could not be set";
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                testing::slurp(out_path), testing::slurp(err_path)};
    }
};

// One command and how it ends when memory suffices.
struct Case {
    const char* name;
    std::vector<std::string> args;  // "{dir}" stands for the scratch folder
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

    std::vector<std::string> args() {
        std::vector<std::string> args = GetParam().args;
        for (std::string& arg : args) {
            if (const std::size_t at = arg.find("{dir}"); at != std::string::npos) {
                arg.replace(at, 5, dir_.string());
            }
        }
        return args;
    }

    Ending probe(std::uint64_t limit) {
        const Case& c = GetParam();
        const testing::ProgramRun r = run_limited(args(), {limit});
        ++runs_;
        if (r.status == 127) return Ending::NotStarted;
        if (r.status == c.status && r.out == c.out && r.err.starts_with(c.err_start)) {
            return Ending::Normal;
        }
        if (r.status == 1 && r.out.empty() && (r.err == kOutOfMemory || r.err == kNoThread)) {
            ++exhausted_;
            return Ending::Exhausted;
        }
        ADD_FAILURE() << "at " << limit / kKiB << " KiB: status " << r.status << ", stdout '"
                      << r.out.substr(0, 200) << "', stderr '" << r.err.substr(0, 200) << "'";
        return Ending::Wrong;
    }

    // The least limit, to within `kStep`, above `low` at which `reached` holds, assuming that
    // more memory never gets the program less far. Every outcome on the way is checked.
    template <class Reached>
    std::uint64_t least_limit(std::uint64_t low, std::uint64_t high, const Reached& reached) {
        while (high - low > kStep) {
            const std::uint64_t middle = low + (high - low) / 2;
            (reached(probe(middle)) ? high : low) = middle;
        }
        return high;
    }

    static constexpr std::uint64_t kStep = 64 * kKiB;
    int runs_ = 0;
    int exhausted_ = 0;
};

// The limit where the program first gets to its normal end and the one where it first starts
// are found by bisection; the limits between them are then tried at even spacing, so that
// each stage of the work (arguments, GMP, framing, the transform, thread starts, the workers'
// buffers, the WAV) runs out of memory in turn.
TEST_P(EveryLimit, EndsNormallyOrNamesWhatRanOut) {
    std::uint64_t enough = 256 * kMiB;
    while (probe(enough) != Ending::Normal) {
        ASSERT_LT(enough, 16 * kGiB) << "no limit lets the program end normally";
        enough *= 2;
    }
    const std::uint64_t floor = kMiB;
    ASSERT_EQ(probe(floor), Ending::NotStarted) << "the program starts in 1 MiB";
    const std::uint64_t ends =
        least_limit(floor, enough, [](Ending e) { return e == Ending::Normal; });
    const std::uint64_t starts =
        least_limit(floor, ends, [](Ending e) { return e != Ending::NotStarted; });
    constexpr int kSamples = 16;
    for (int i = 1; i < kSamples; ++i) probe(starts + (ends - starts) * i / kSamples);
    EXPECT_GT(exhausted_, 0) << "no limit ran out of memory between " << starts / kKiB << " and "
                             << ends / kKiB << " KiB";
    RecordProperty("starts_kib", std::to_string(starts / kKiB));
    RecordProperty("ends_kib", std::to_string(ends / kKiB));
    RecordProperty("runs", runs_);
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
        const testing::ProgramRun r = run_limited(args, limits);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, kNoThread) << args[0];
    }
    EXPECT_FALSE(std::filesystem::exists(path("x.wav")));
    EXPECT_FALSE(std::filesystem::exists(path("x.bin")));

    const testing::ProgramRun lut = run_limited({"lut", "--rows", "1"}, limits);
    EXPECT_EQ(lut.status, 0) << lut.err;
    EXPECT_EQ(lut.err, "");
}

// The largest integer one argument can carry: GMP reads it, then the settings fail, before any
// transform or thread. The other two go all the way.
INSTANTIATE_TEST_SUITE_P(
    Commands, EveryLimit,
    ::testing::Values(
        Case{"LargestInteger",
             {"encode", "--int", std::string(131071, '9'), "--step", "0", "-o", "{dir}/x.wav"},
             1,
             "",
             "error: Hz per step must be between 0.001 and 1000\n"},
        Case{"Encode", {"encode", "--text", "Hi", "-o", "{dir}/x.wav"}, 0, "", "16 bits -> "},
        Case{"Decode", {"decode", "{dir}/hi.wav"}, 0, "Hi\n", "1 frames, 2 chunks"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chirpex
