#include "codec/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace chirpex {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "chirpex-io-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static void spit(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string slurp(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Everything in the folder: a failed or finished write leaves no temporary file behind.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    static std::span<const std::uint8_t> span_of(const std::string& s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }

    fs::path dir_;
};

TEST_F(FileIo, ReadsWholeOrOneBytePastTheLimit) {
    const std::string bytes(300000, 'x');
    spit(path("f"), bytes);
    spit(path("empty"), "");
    const struct {
        std::string file;
        std::uint64_t limit;
        std::size_t expected;
    } cases[] = {
        {path("f"), kNoReadLimit, 300000},
        {path("f"), 300000, 300000},
        {path("f"), 299999, 300000},  // one past the limit says "longer"
        {path("f"), 10, 11},
        {path("empty"), kNoReadLimit, 0},
        // An endless device ends at the limit, and a file reporting no size is read whole.
        {"/dev/zero", 100000, 100001},
        {"/proc/self/status", kNoReadLimit, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.limit));
        const Result<FileBytes> read = read_file_bytes(c.file, c.limit);
        ASSERT_TRUE(read.ok()) << read.error();
        if (c.file.starts_with("/proc")) {
            EXPECT_GT(read->size(), 0u);
        } else {
            EXPECT_EQ(read->size(), c.expected);
        }
    }
    EXPECT_EQ(read_whole_file(path("f")).value(), ByteList(bytes.begin(), bytes.end()));
    EXPECT_EQ(read_whole_file(path("missing")).error(),
              path("missing") + ": No such file or directory");
}

TEST_F(FileIo, ReadingStopsWhenTheStartRulesTheInputOut) {
    std::size_t calls = 0;
    const Result<FileBytes> read =
        read_file_bytes("/dev/zero", kNoReadLimit, [&](std::span<const std::uint8_t> so_far) {
            ++calls;
            return so_far.size() < 12;
        });
    ASSERT_TRUE(read.ok());
    EXPECT_GE(read->size(), 12u);
    EXPECT_EQ(calls, 1u);
}

TEST_F(FileIo, ReplacesAFileWholeKeepingItsPermissionsAndFollowingLinks) {
    spit(path("target"), "old contents");
    ASSERT_EQ(chmod(path("target").c_str(), 0640), 0);
    fs::create_symlink("target", path("link"));

    ASSERT_TRUE(write_whole_file(path("link"), span_of("new")).ok());
    EXPECT_TRUE(fs::is_symlink(path("link")));
    EXPECT_EQ(slurp(path("target")), "new");
    struct stat info {};
    ASSERT_EQ(stat(path("target").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file, and a device written directly.
    ASSERT_TRUE(write_whole_file(path("fresh"), span_of("")).ok());
    EXPECT_EQ(slurp(path("fresh")), "");
    EXPECT_TRUE(write_whole_file("/dev/null", span_of("gone")).ok());
    EXPECT_EQ(entries(), 3u);
}

TEST_F(FileIo, AnUnfinishedWriteLeavesTheOldFile) {
    spit(path("target"), "old contents");
    {
        Result<OutputFile> out = OutputFile::create(path("target"));
        ASSERT_TRUE(out.ok()) << out.error();
        ASSERT_TRUE(out->write(span_of("half of the new")).ok());
        EXPECT_EQ(slurp(path("target")), "old contents");  // readers never see a part
    }
    EXPECT_EQ(slurp(path("target")), "old contents");
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(write_whole_file(path("no/such/folder"), span_of("x")).error(),
              path("no/such/folder") + ": No such file or directory");
}

TEST_F(FileIo, AFailedWriteKeepsTheOldFileAndNamesTheError) {
    spit(path("target"), "old contents");
    const std::string big(1 << 20, 'n');
    const pid_t pid = fork();
    if (pid == 0) {
        // Past the file size limit, a write fails with EFBIG once its signal is ignored.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const Status written = write_whole_file(path("target"), span_of(big));
        _exit(!written.ok() && written.error() == path("target") + ": File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurp(path("target")), "old contents");
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace chirpex
