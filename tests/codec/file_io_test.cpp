// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../test_support.h"
#include "codec/file_io_kernel.h"

// The allocator that the transform library calls; ours ends the program when memory runs out.
extern "C" void* fftw_kernel_malloc(std::size_t size);

namespace chirpex {
namespace {

namespace fs = std::filesystem;

// The user without privileges who writes in the cases that need one when the tests run as root.
constexpr uid_t kNobody = 65534;

uid_t unprivileged_user() {
    return geteuid() == 0 ? kNobody : geteuid();
}

// Runs `work` in a child process as `uid` (the tests' own user when they do not run as root) and
// gives back the text it returned, so that the system checks that user's permissions.
std::string as_user(uid_t uid, const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        if (geteuid() != uid && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
        const std::string text = work();
        if (write(channel[1], text.data(), text.size()) < 0) _exit(3);
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the writer did not finish";
    return text;
}

// Whether writing `contents` to `target` in a child held to `limit` bytes of file fails as it
// must, with "File too large": past the file size limit a write fails with EFBIG once its signal
// is ignored.
bool write_fails_past_size_limit(const std::string& target, const std::string& contents,
                                 rlim_t limit, bool unnamed) {
    const pid_t pid = fork();
    if (pid == 0) {
        allow_unnamed_files(unnamed);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        const Status written = write_whole_file(
            target, {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()});
        _exit(!written.ok() && written.error() == target + ": File too large" ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The extended attributes of a file and their values, in the order the system lists them.
std::vector<std::pair<std::string, std::string>> attributes(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> all;
    std::string names(4096, '\0');
    const ssize_t size = listxattr(file.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < size;) {
        const std::string name(names.c_str() + at);
        std::string value(4096, '\0');
        const ssize_t length = getxattr(file.c_str(), name.c_str(), value.data(), value.size());
        value.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        all.emplace_back(name, value);
        at += static_cast<ssize_t>(name.size()) + 1;
    }
    return all;
}

// An access ACL in the system's binary form: the owner reads and writes, user nobody reads.
std::string acl_letting_nobody_read() {
    std::string acl;
    const auto put = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // the format's version
    const struct {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    } entries[] = {{0x01, 6, UINT32_MAX},
                   {0x02, 4, kNobody},
                   {0x04, 4, UINT32_MAX},
                   {0x10, 4, UINT32_MAX},
                   {0x20, 0, UINT32_MAX}};
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.permissions, 2);
        put(e.id, 4);
    }
    return acl;
}

// Sets or clears a folder's append-only flag; false where its file system has no such flag.
bool set_append_only(const std::string& folder, bool on) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

// A small file system of its own over `folder`, seen by this process alone (a mount namespace),
// with the given tmpfs options; false where the process may not make one.
bool mount_small_tmpfs(const std::string& folder, const std::string& options) {
    return geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// The threads of this process.
std::size_t thread_count() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), {}));
}

// The two ways of making the new file: without a name until it is complete, and under a
// temporary name (where the system has no unnamed files), which the tests force.
struct NewFileWay {
    const char* what;
    bool unnamed;
};
constexpr NewFileWay kNewFileWays[] = {{"unnamed new file", true}, {"named new file", false}};

class FileIo : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "chirpex-io-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The unprivileged writer of the cases below makes its new files here too.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(pattern.c_str(), kNobody, kNobody), 0);
        }
    }
    void TearDown() override {
        set_append_only(path("kept"), false);
        fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            all.push_back(entry.path().lexically_relative(dir_).string());
        std::sort(all.begin(), all.end());
        return all;
    }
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

// A long file is synced while it is written, on the writing thread and no other: committed it is
// whole, and left without a commit after syncs on the way, it is gone and the old file stays.
TEST_F(FileIo, ALongFileWrittenInPiecesIsWholeOrNotThere) {
    std::string piece(500 * 1000, '\0');
    std::string whole;
    for (int i = 0; i < 25; ++i) {
        for (std::size_t k = 0; k < piece.size(); ++k) piece[k] = static_cast<char>(k * 31 + i);
        whole += piece;
    }
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed" : "left");
        spit(path("target"), "old contents");
        {
            const std::size_t threads = thread_count();
            Result<OutputFile> out = OutputFile::create(path("target"));
            ASSERT_TRUE(out.ok()) << out.error();
            for (std::size_t at = 0; at < whole.size(); at += piece.size()) {
                ASSERT_TRUE(out->write(span_of(whole.substr(at, piece.size()))).ok());
                ASSERT_EQ(thread_count(), threads) << "after " << at + piece.size() << " bytes";
            }
            if (committed) {
                ASSERT_TRUE(out->commit().ok());
            }
        }
        EXPECT_TRUE(slurp(path("target")) == (committed ? whole : "old contents"));
        EXPECT_EQ(entries(), 1u);
    }
}

TEST_F(FileIo, AFailedWriteKeepsTheOldFileAndNamesTheError) {
    const std::string big(1 << 20, 'n');
    for (const NewFileWay& way : kNewFileWays) {
        SCOPED_TRACE(way.what);
        spit(path("target"), "old contents");
        EXPECT_TRUE(write_fails_past_size_limit(path("target"), big, 4096, way.unnamed));
        EXPECT_EQ(slurp(path("target")), "old contents");
        EXPECT_EQ(entries(), 1u);
    }
}

// Who writes, what the file is, and whether it is replaced (a new file takes its name), written in
// place (the same file takes the new bytes) or refused. Replaced or not, the file keeps its
// owner, group, permissions and attributes, and nothing else is left in the folder.
enum class WritePath { Replaced, InPlace, Refused };
enum class Writer { Root, Unprivileged };

struct WriteCase {
    const char* what;
    Writer writer;
    bool needs_root;  // files of another owner are made for it
    // Makes the target in the folder for a writer with that user id and gives its name; an
    // empty name when the file system cannot hold what the case needs.
    std::function<std::string(const fs::path&, uid_t)> setup;
    WritePath outcome;
    // The permissions afterwards when the system itself changes them; else they stay.
    std::optional<mode_t> mode_after = std::nullopt;
    // Attributes of the old file that the new contents must not have.
    std::vector<std::string> dropped = {};
};

std::string make_file(const fs::path& file, mode_t mode, uid_t owner) {
    std::ofstream(file, std::ios::binary) << "old contents";
    if (geteuid() == 0 && chown(file.c_str(), owner, owner) != 0) return {};
    if (chmod(file.c_str(), mode) != 0) return {};
    return file.filename().string();
}

const WriteCase kWriteCases[] = {
    {"a file of the writer's", Writer::Unprivileged, false,
     [](const fs::path& dir, uid_t user) { return make_file(dir / "target", 0640, user); },
     WritePath::Replaced},
    {"a file with a second name", Writer::Unprivileged, false,
     [](const fs::path& dir, uid_t user) {
         const std::string name = make_file(dir / "target", 0644, user);
         fs::create_hard_link(dir / "target", dir / "second");
         return name;
     },
     WritePath::InPlace},
    {"a file with an extended attribute and an ACL", Writer::Unprivileged, false,
     [](const fs::path& dir, uid_t user) -> std::string {
         const std::string name = make_file(dir / "target", 0640, user);
         const std::string file = (dir / name).string();
         const std::string acl = acl_letting_nobody_read();
         if (setxattr(file.c_str(), "user.origin", "test", 4, 0) != 0 ||
             setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
             return {};
         return name;
     },
     WritePath::Replaced},
    {"a write-protected file", Writer::Unprivileged, false,
     [](const fs::path& dir, uid_t user) { return make_file(dir / "target", 0444, user); },
     WritePath::Refused},
    {"a writable file in a folder the writer may not write", Writer::Unprivileged, false,
     [](const fs::path& dir, uid_t user) -> std::string {
         fs::create_directory(dir / "locked");
         make_file(dir / "locked" / "target", 0644, user);
         if (geteuid() == 0 && chown((dir / "locked").c_str(), user, user) != 0) return {};
         if (chmod((dir / "locked").c_str(), 0555) != 0) return {};
         return "locked/target";
     },
     WritePath::InPlace},
    {"a name as long as the system allows", Writer::Unprivileged, false,
     [](const fs::path& dir, uid_t user) {
         return make_file(dir / std::string(255, 'n'), 0644, user);
     },
     WritePath::Replaced},
    {"someone's private file, written by root", Writer::Root, true,
     [](const fs::path& dir, uid_t) { return make_file(dir / "target", 0600, kNobody); },
     WritePath::Replaced},
    {"someone's set-user-ID program, written by root", Writer::Root, true,
     [](const fs::path& dir, uid_t) { return make_file(dir / "target", 04755, kNobody); },
     WritePath::Replaced},
    // The writer cannot give a new file root as its owner; in place, the system itself drops the
    // set-ID bits because someone else wrote the file.
    {"root's writable set-ID file, written by someone", Writer::Unprivileged, true,
     [](const fs::path& dir, uid_t) { return make_file(dir / "target", 06777, 0); },
     WritePath::InPlace, 0777},
    // Capabilities were granted to the old program; new contents never inherit them (as the
    // system drops them on a write), nor the records that vouch for the old contents.
    {"a program with file capabilities, written by root",
     Writer::Root,
     true,
     [](const fs::path& dir, uid_t) -> std::string {
         const std::string name = make_file(dir / "target", 0755, 0);
         // Version 2: effective, permitted CAP_SETUID (7).
         const unsigned char capability[20] = {0x01, 0, 0, 0x02, 0x80};
         if (setxattr((dir / name).c_str(), "security.capability", capability, sizeof capability,
                      0) != 0)
             return {};
         return name;
     },
     WritePath::Replaced,
     std::nullopt,
     {"security.capability"}},
    // A temporary name there could never be removed again, so none is given.
    {"a file in an append-only folder", Writer::Root, true,
     [](const fs::path& dir, uid_t) -> std::string {
         fs::create_directory(dir / "kept");
         make_file(dir / "kept" / "target", 0644, 0);
         if (!set_append_only((dir / "kept").string(), true)) return {};
         return "kept/target";
     },
     WritePath::InPlace},
};

TEST_F(FileIo, WritePathsKeepWhatTheFileIs) {
    std::string not_run;
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && geteuid() != 0) {
            not_run += std::string("; ") + c.what + " (needs root)";
            continue;
        }
        set_append_only(path("kept"), false);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
        }
        const uid_t writer = c.writer == Writer::Root ? 0 : unprivileged_user();
        const std::string name = c.setup(dir_, writer);
        if (name.empty()) {
            not_run += std::string("; ") + c.what + " (the file system cannot hold it)";
            continue;
        }
        const std::string target = path(name);
        struct stat before {};
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        auto attributes_before = attributes(target);
        std::erase_if(attributes_before, [&c](const auto& attribute) {
            return std::find(c.dropped.begin(), c.dropped.end(), attribute.first) !=
                   c.dropped.end();
        });
        const std::vector<std::string> names_before = names();

        const std::string error = as_user(writer, [&] {
            const std::string bytes = "new";
            return write_whole_file(target, span_of(bytes)).error();
        });

        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        if (c.outcome == WritePath::Refused) {
            EXPECT_EQ(error, target + ": Permission denied");
            EXPECT_EQ(slurp(target), "old contents");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(slurp(target), "new");
        }
        EXPECT_EQ(after.st_ino != before.st_ino, c.outcome == WritePath::Replaced);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode & 07777, c.mode_after.value_or(before.st_mode & 07777));
        EXPECT_EQ(attributes(target), attributes_before);
        EXPECT_EQ(names(), names_before);
    }
    if (!not_run.empty()) GTEST_SKIP() << "not run here" << not_run;
}

// A regular file is replaced wherever it lies, under /dev as well: a failed write there keeps
// the old file.
TEST_F(FileIo, AFileUnderDevIsReplacedAsAnyOther) {
    std::string pattern = "/dev/shm/chirpex-io-XXXXXX";
    if (!fs::is_directory("/dev/shm") || mkdtemp(pattern.data()) == nullptr)
        GTEST_SKIP() << "no /dev/shm";
    const std::string target = pattern + "/target";
    spit(target, "old contents");
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    const std::string big(1 << 20, 'n');
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(write_whole_file(target, span_of(big)).ok() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurp(target), "old contents");
    ASSERT_TRUE(write_whole_file(target, span_of("new")).ok());
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(pattern), {}), 1);
    fs::remove_all(pattern);
}

// The child that runs `work` in the middle of a write: it says "r" on `ready` once `begin` has
// written part of it, then waits for a word on `go` (or for its end) before going on with `end`.
struct WriterChild {
    pid_t pid = -1;
    int go = -1;

    template <class Begin, class End>
    static WriterChild start(const Begin& begin, const End& end) {
        int ready[2];
        int go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) return {};
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            const rlimit no_core{0, 0};  // several of the signals dump a core by default
            setrlimit(RLIMIT_CORE, &no_core);
            if (!begin()) _exit(5);
            [[maybe_unused]] const ssize_t said = write(ready[1], "r", 1);
            char byte;
            [[maybe_unused]] const ssize_t heard = read(go[0], &byte, 1);
            end();
            _exit(6);
        }
        close(ready[1]);
        close(go[0]);
        char said = 0;
        const bool begun = read(ready[0], &said, 1) == 1;
        close(ready[0]);
        if (!begun) {
            waitpid(pid, nullptr, 0);
            close(go[1]);
            return {};
        }
        return {pid, go[1]};
    }

    // How the child ended, after a signal (0: after the word on `go`).
    int finish(int signal) const {
        if (signal != 0) {
            kill(pid, signal);
        } else {
            [[maybe_unused]] const ssize_t said = write(go, "g", 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        close(go);
        return status;
    }
};

// Every way the program may end in the middle of a write but the kill no one can catch.
const struct {
    const char* what;
    int signal;
} kEndings[] = {
    {"interrupted", SIGINT},      {"terminated", SIGTERM},
    {"hung up", SIGHUP},          {"quit", SIGQUIT},
    {"alarm", SIGALRM},           {"user signal 1", SIGUSR1},
    {"user signal 2", SIGUSR2},   {"file size limit", SIGXFSZ},
    {"processor limit", SIGXCPU}, {"virtual timer", SIGVTALRM},
    {"profiling timer", SIGPROF},
};

bool ended_as(int status, int signal) {
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// However the program ends in the middle of a write, the folder holds the old file and nothing
// else. A new file without a name needs no cleanup, so even a kill that no one can catch leaves
// nothing; the named temporary file, used where a file cannot be named later, is removed by every
// signal that ends the program, which then ends as that signal ends it.
TEST_F(FileIo, AnInterruptedWriteLeavesNothingBehind) {
    struct Case {
        std::string what;
        bool named;
        int signal;
    };
    std::vector<Case> cases = {{"killed", false, SIGKILL}};
    for (const auto& ending : kEndings) cases.push_back({ending.what, true, ending.signal});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit(path("target"), "old contents");
        const WriterChild child = WriterChild::start(
            [&] {
                allow_unnamed_files(!c.named);
                static std::optional<OutputFile> out;  // ended past every destructor
                Result<OutputFile> made = OutputFile::create(path("target"));
                if (!made.ok()) return false;
                out.emplace(std::move(*made));
                return out->write(span_of("half of the new")).ok();
            },
            [] {});
        ASSERT_GT(child.pid, 0) << "the writer did not start its write";
        // The named temporary file is there while the write goes on, the unnamed one is not.
        EXPECT_EQ(entries(), c.named ? 2u : 1u);
        const int status = child.finish(c.signal);
        EXPECT_TRUE(ended_as(status, c.signal)) << status;
        EXPECT_EQ(slurp(path("target")), "old contents");
        EXPECT_EQ(entries(), 1u);
    }
}

// A file written in place (here one with a second name) is only opened by create(): its first
// write keeps its old contents and cuts it. Until the commit, a failure, an end without a
// commit and every signal that ends the program give the old contents back.
TEST_F(FileIo, AFileWrittenInPlaceGetsItsOldContentsBackUntilTheCommit) {
    const std::string old(300000, 'o');
    const auto make_target = [&] {
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        spit(path("target"), old);
        fs::create_hard_link(path("target"), path("second"));
    };
    struct stat before {};
    struct stat after {};

    make_target();
    ASSERT_EQ(stat(path("target").c_str(), &before), 0);
    {
        Result<OutputFile> out = OutputFile::create(path("target"));
        ASSERT_TRUE(out.ok()) << out.error();
        ASSERT_EQ(stat(path("target").c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size) << "opening changed the file";
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
    EXPECT_TRUE(slurp(path("target")) == old);
    {
        Result<OutputFile> out = OutputFile::create(path("target"));
        ASSERT_TRUE(out.ok()) << out.error();
        ASSERT_TRUE(out->write(span_of("new")).ok());
        EXPECT_EQ(slurp(path("target")), "new");  // in place, readers see it as it is written
    }
    EXPECT_TRUE(slurp(path("target")) == old) << "left without a commit";
    {
        Result<OutputFile> out = OutputFile::create(path("target"));
        ASSERT_TRUE(out.ok()) << out.error();
        ASSERT_TRUE(out->write(span_of("new")).ok());
        ASSERT_TRUE(out->commit().ok());
    }
    EXPECT_EQ(slurp(path("target")), "new");
    EXPECT_EQ(slurp(path("second")), "new");
    ASSERT_EQ(stat(path("target").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(entries(), 2u);

    // A write that fails half way: past the file size limit. Where the system has no unnamed
    // files, the copy is a named one in the temporary folder, unlinked at once.
    for (const NewFileWay& way : kNewFileWays) {
        SCOPED_TRACE(way.what);
        make_target();
        EXPECT_TRUE(write_fails_past_size_limit(path("target"), std::string(1 << 20, 'n'), 400000,
                                                way.unnamed));
        EXPECT_TRUE(slurp(path("target")) == old) << "after a failed write";
        EXPECT_EQ(entries(), 2u);
    }

    for (const auto& ending : kEndings) {
        SCOPED_TRACE(ending.what);
        make_target();
        const WriterChild child = WriterChild::start(
            [&] {
                static std::optional<OutputFile> out;
                Result<OutputFile> made = OutputFile::create(path("target"));
                if (!made.ok()) return false;
                out.emplace(std::move(*made));
                return out->write(span_of("half of the new")).ok();
            },
            [] {});
        ASSERT_GT(child.pid, 0) << "the writer did not start its write";
        EXPECT_EQ(slurp(path("target")), "half of the new");
        const int ended = child.finish(ending.signal);
        EXPECT_TRUE(ended_as(ended, ending.signal)) << ended;
        EXPECT_TRUE(slurp(path("target")) == old);
        EXPECT_EQ(entries(), 2u);
    }
}

// The exit for exhausted memory ends past every destructor: it removes the named temporary file
// and gives a file written in place its old contents back.
TEST_F(FileIo, RunningOutOfMemoryInAWriteLeavesTheOldFile) {
    // A sanitizer's allocator reports a request too large for any memory as its own fault.
    if (testing::kSanitized) GTEST_SKIP() << "a sanitizer's allocator fails such a request itself";
    const struct {
        const char* what;
        bool second_name;  // written in place
    } cases[] = {{"named new file", false}, {"in place", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        spit(path("target"), "old contents");
        if (c.second_name) fs::create_hard_link(path("target"), path("second"));
        const WriterChild child = WriterChild::start(
            [&] {
                allow_unnamed_files(false);
                static std::optional<OutputFile> out;
                Result<OutputFile> made = OutputFile::create(path("target"));
                if (!made.ok()) return false;
                out.emplace(std::move(*made));
                return out->write(span_of("half of the new")).ok();
            },
            [] { fftw_kernel_malloc(SIZE_MAX / 2); });
        ASSERT_GT(child.pid, 0) << "the writer did not start its write";
        EXPECT_EQ(entries(), 2u);
        const int status = child.finish(0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(slurp(path("target")), "old contents");
        EXPECT_EQ(entries(), c.second_name ? 2u : 1u);
    }
}

// Where the system cannot say under which name it opened a file (no /proc), a file named by its
// own path is still replaced, and one reached through a link is written in place.
TEST_F(FileIo, WithoutProcAFileIsReplacedOrWrittenInPlace) {
    spit(path("target"), "old contents");
    fs::create_symlink("target", path("link"));
    const auto inode = [](const std::string& file) {
        struct stat info {};
        return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const std::string result = as_user(0, [&]() -> std::string {
        if (!mount_small_tmpfs("/proc", "size=1m")) return "skip";
        std::string seen;
        for (const std::string name : {"target", "link"}) {
            const ino_t before = inode(path("target"));
            const std::string error = write_whole_file(path(name), span_of("new " + name)).error();
            seen += error + "|" + slurp(path("target")) + "|" +
                    (inode(path("target")) == before ? "same" : "replaced") + ";";
        }
        return seen + std::to_string(entries());
    });
    if (result == "skip") GTEST_SKIP() << "/proc cannot be hidden here";
    EXPECT_EQ(result, "|new target|replaced;|new link|same;2");
}

// A link to nothing is not written through: the name it points to may be another user's to give.
TEST_F(FileIo, ADanglingSymbolicLinkIsRefused) {
    fs::create_symlink("missing", path("link"));
    fs::create_symlink("link", path("link to the link"));
    for (const std::string name : {"link", "link to the link"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(write_whole_file(path(name), span_of("new")).error(),
                  path(name) + ": not writing through a dangling symbolic link");
        EXPECT_FALSE(fs::exists(path("missing")));
    }
    EXPECT_EQ(entries(), 2u);
}

// A new file that cannot be made for want of something the folder's permissions do not decide
// (an inode, a descriptor) fails the write and leaves the old file whole.
TEST_F(FileIo, ANewFileThatCannotBeMadeIsAnError) {
    // No inode left: a file system of two, its root folder and the target.
    const std::string inodes = as_user(0, [&]() -> std::string {
        if (!mount_small_tmpfs(dir_.string(), "nr_inodes=2,size=1m")) return "skip";
        spit(path("target"), "old contents");
        const Status written = write_whole_file(path("target"), span_of("new"));
        return written.error() + "|" + slurp(path("target")) + "|" + std::to_string(entries());
    });
    if (inodes != "skip") {
        EXPECT_EQ(inodes, path("target") + ": No space left on device|old contents|1");
    }

    // No descriptor left, after each number of free ones the writer may find.
    spit(path("target"), "old contents");
    int failures = 0;
    for (int free_slots = 0; free_slots <= 4; ++free_slots) {
        SCOPED_TRACE(free_slots);
        const std::string result = as_user(geteuid(), [&]() -> std::string {
            int limit = 0;
            for (int seen = 0; seen < free_slots || fcntl(limit, F_GETFD) != -1; ++limit) {
                if (fcntl(limit, F_GETFD) == -1) ++seen;
            }
            const rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (setrlimit(RLIMIT_NOFILE, &files) != 0) return "no limit";
            return write_whole_file(path("target"), span_of("new")).error();
        });
        if (result.empty()) {
            EXPECT_EQ(slurp(path("target")), "new");
            spit(path("target"), "old contents");
        } else {
            ++failures;
            EXPECT_EQ(result, path("target") + ": Too many open files");
            EXPECT_EQ(slurp(path("target")), "old contents");
        }
        EXPECT_EQ(entries(), 1u);
    }
    EXPECT_GT(failures, 0);
    if (inodes == "skip") GTEST_SKIP() << "no small file system can be mounted here";
}

// A name of a descriptor that the process holds is written through that descriptor: appended to
// where it appends (as a shell's >> gives it), from its position otherwise (what lies past it is
// the old contents, which the new ones replace), and never replaced by a new file.
TEST_F(FileIo, ADescriptorsNameIsWrittenThroughTheDescriptor) {
    const struct {
        const char* what;
        int flags;
        bool at_end;
        const char* after;  // the file once the write and a line after it are through
    } cases[] = {
        {"appending", O_WRONLY | O_APPEND, false, "a longer line before\nnew\nafter\n"},
        {"at the end", O_WRONLY, true, "a longer line before\nnew\nafter\n"},
        {"reading and writing at the start", O_RDWR, false, "new\nafter\n"},
    };
    for (const auto& c : cases) {
        for (const std::string spelling : {"/dev/fd/", "/proc/self/fd/", "/dev/stdout"}) {
            SCOPED_TRACE(spelling + " " + c.what);
            spit(path("log"), "a longer line before\n");
            struct stat before {};
            ASSERT_EQ(stat(path("log").c_str(), &before), 0);
            const std::string error = as_user(geteuid(), [&]() -> std::string {
                const int fd = open(path("log").c_str(), c.flags);
                if (c.at_end) lseek(fd, 0, SEEK_END);
                const int held = spelling == "/dev/stdout" ? dup2(fd, 1) : fd;
                const std::string name =
                    spelling == "/dev/stdout" ? spelling : spelling + std::to_string(held);
                const std::string failed = write_whole_file(name, span_of("new\n")).error();
                if (!failed.empty()) return failed;
                return write(held, "after\n", 6) == 6 ? "" : "no write after";
            });
            EXPECT_EQ(error, "");
            EXPECT_EQ(slurp(path("log")), c.after);
            struct stat after {};
            ASSERT_EQ(stat(path("log").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(entries(), 1u);
        }
        // A write that fails half way gives the file back as it was.
        SCOPED_TRACE(std::string("failing, ") + c.what);
        spit(path("log"), "a longer line before\n");
        const std::string error = as_user(geteuid(), [&]() -> std::string {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            const int fd = open(path("log").c_str(), c.flags);
            if (c.at_end) lseek(fd, 0, SEEK_END);
            const std::string name = "/dev/fd/" + std::to_string(fd);
            return write_whole_file(name, span_of(std::string(8192, 'n'))).error();
        });
        EXPECT_EQ(error.substr(error.find(':')), ": File too large");
        EXPECT_EQ(slurp(path("log")), "a longer line before\n");
    }
    // A descriptor that is not open names nothing to write.
    EXPECT_EQ(as_user(geteuid(),
                      [] {
                          close(1);
                          return write_whole_file("/dev/stdout", span_of("new")).error();
                      }),
              "/dev/stdout: Bad file descriptor");
}

}  // namespace
}  // namespace chirpex
