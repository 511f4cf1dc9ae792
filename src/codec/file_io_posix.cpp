// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "file_io.h"
#include "file_io_kernel.h"
#include "file_io_os.h"
#include "pending_names.h"

namespace chirpex {

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

Error io_error(const std::string& path) {
    return Error{io_error_text(path, last_error())};
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Result<InputFile> InputFile::open(const std::string& path, bool regular_only) {
    const auto not_regular = [&path] { return Error{path + ": " + kNotRegularText}; };
    struct stat info {};
    // Looked at before it is opened: opening a pipe waits for a writer, and opening a device
    // may already do something.
    if (regular_only && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return not_regular();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0));
    if (fd < 0) return io_error(path);
    InputFile file(path, fd, 0);
    if (::fstat(fd, &info) != 0) return io_error(path);
    if (regular_only) {
        if (!S_ISREG(info.st_mode)) return not_regular();  // it changed since it was looked at
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        file.regular_size_ = static_cast<std::uint64_t>(info.st_size);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      regular_size_(other.regular_size_) {}

InputFile::~InputFile() {
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
}

Result<std::size_t> InputFile::read(std::span<std::uint8_t> into) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), into.data(), into.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return io_error(path_);
    }
}

bool names_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
    while (!into.empty()) {
        const ssize_t got = ::pread(static_cast<int>(handle_), into.data(), into.size(),
                                    static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return io_error(path_);
        }
        if (got == 0) return Error{path_ + ": the file became shorter while it was read"};
        into = into.subspan(static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    return {};
}

namespace {

// A temporary name of fixed length, so that a target whose name is as long as the system allows
// can still be replaced: "." "chirpex-" 16 hex digits ".tmp" and the terminating zero.
constexpr std::size_t kTemporaryNameBytes = 30;
// Outputs that can be under way at once and still be cleaned up after a signal; one more is
// written all the same, only without that cleanup.
constexpr int kPendingSlots = 16;

// How much a new file grows between two syncs of its data while it is written. A disk with a
// cache of its own takes a sync's time in proportion to the data written since the last one, so
// the final sync before the file is named finds little left to do. Measured on outputs of 32 MB
// and 500 MB: 4 and 8 MiB are about equally good, larger steps leave too much to the final sync
// and smaller ones hold the writing thread up more often.
constexpr std::uint64_t kSyncStepBytes = 8 * 1024 * 1024;

// How much of the old contents of a file written in place is copied at a time.
constexpr std::size_t kCopyBytes = 1024 * 1024;

// A named temporary file that is not yet renamed over its target. The signal handlers and the
// out-of-memory exits end the process past every destructor, so what they must undo has to be
// reachable from anywhere, in memory that is never freed: these two tables are the one
// process-wide state of the unit.
struct PendingName {
    int folder = -1;
    char name[kTemporaryNameBytes] = {};
};
constinit PendingNames<PendingName, kPendingSlots> pending_names;

// A file written in place whose old contents wait in a copy until the new ones are complete.
struct PendingRestore {
    int target = -1;
    int copy = -1;
    off_t size = 0;
};
constinit PendingNames<PendingRestore, kPendingSlots> pending_restores;

// The signals that end a program by default without a fault of its own: those a user or a
// supervisor sends to stop it, and the limits and timers that run out.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF};

void remove_and_end(int signal) {
    remove_unfinished_outputs();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Still blocked here: it ends the process as the handler returns.
    ::raise(signal);
}

// A handler that someone else installed (or an ignored signal) is left as it is: its owner
// decides how the program ends. While one handler runs the other ending signals wait, so that a
// second signal does not cut a restore short.
void remove_on_ending_signals() {
    [[maybe_unused]] static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        for (const int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
        for (const int signal : kEndingSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
}

int add_pending(int folder, const char* name) {
    remove_on_ending_signals();
    PendingName pending{folder, {}};
    std::memcpy(pending.name, name, kTemporaryNameBytes);
    return pending_names.add(pending);
}

// A slot that a process that is ending has taken stays taken.
void drop_pending(int slot) {
    pending_names.drop(slot);
}

// Copies the first `size` bytes of `from` over `to` and cuts `to` there. Only calls that are
// safe in a signal handler, with the caller's buffer.
bool copy_contents(int from, int to, off_t size, std::span<char> buffer) noexcept {
    for (off_t at = 0; at < size;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<off_t>(size - at, static_cast<off_t>(buffer.size())));
        const ssize_t got = ::pread(from, buffer.data(), want, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;  // the copy is shorter than what it keeps
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            done += put;
        }
        at += got;
    }
    while (::ftruncate(to, size) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Gives `target` its first `size` bytes back from `copy`, or, without a copy (nothing before the
// old end was cut), takes away what was written past it. Safe in a signal handler.
bool give_back(int target, int copy, off_t size, std::span<char> buffer) noexcept {
    if (copy >= 0) return copy_contents(copy, target, size, buffer);
    while (::ftruncate(target, size) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void random_name(std::mt19937_64& random, char (&name)[kTemporaryNameBytes]) {
    std::snprintf(name, sizeof name, ".chirpex-%016llx.tmp",
                  static_cast<unsigned long long>(random()));
}

// A folder refuses new names by its permissions or its file system: the one reason to write the
// target in place instead of failing.
bool refused_by_folder(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// As refused_by_folder, for what a new file cannot be given: an owner, a group or an attribute.
bool refused_identity(int error) {
    return refused_by_folder(error) || error == ENOTSUP || error == EOPNOTSUPP;
}

// Gives the new file `to` the owner, group, permissions and extended attributes of the old file
// `from`; false when one of them cannot be given. The owner comes first, because a change of
// owner clears the set-ID bits, and the ACLs before the permissions, whose group bits are the
// ACL's mask.
bool carry_identity(int from, int to, const struct stat& old) {
    struct stat now {};
    if (::fstat(to, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    if (!carry_attributes(from, to)) return false;
    if (::fchmod(to, old.st_mode & 07777) != 0 || ::fstat(to, &now) != 0) return false;
    // Bits the system dropped without failing (a set-group-ID bit for a group not ours).
    if ((now.st_mode & 07777) != (old.st_mode & 07777) || now.st_uid != old.st_uid ||
        now.st_gid != old.st_gid) {
        errno = EPERM;
        return false;
    }
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A folder open for looking names up in, even one that may not be listed.
int open_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    if (fd < 0 && errno == EACCES) return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return fd;
}

// A new file without a name, readable by its owner alone, in the folder. Where the system has
// no unnamed files, `named_too` allows a named one unlinked at once: not in the target's own
// folder, whose names may be kept forever (append-only).
int open_copy_file(const std::string& folder, bool named_too) {
    if (const int at = open_folder(folder); at >= 0) {
        const int fd = open_unnamed_file(at, 0600, true);
        ::close(at);
        if (fd >= 0 || !named_too) return fd;
    }
    if (!named_too) return -1;
    std::string pattern = folder + "/.chirpex-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return -1;
    ::unlink(pattern.c_str());
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// A file without a name that holds the first `size` bytes of `target`: in the target's own folder
// where that allows one (the copy is cheapest there), else in the temporary folder. -1 with
// errno when neither can hold it.
int keep_old_contents(int target, off_t size) {
    std::vector<std::pair<std::string, bool>> folders;
    if (const std::optional<std::string> named = path_of_open_file(target))
        folders.emplace_back(folder_of(*named), false);
    const char* temporary = std::getenv("TMPDIR");
    folders.emplace_back(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp", true);
    std::vector<char> buffer(kCopyBytes);
    for (const auto& [folder, named_too] : folders) {
        const int copy = open_copy_file(folder, named_too);
        if (copy < 0) continue;
        if (copy_contents(target, copy, size, buffer)) return copy;
        const int error = errno;
        ::close(copy);
        errno = error;
    }
    return -1;
}

}  // namespace

void remove_unfinished_outputs() noexcept {
    const int saved = errno;
    pending_names.remove_all(
        [](const PendingName& pending) { ::unlinkat(pending.folder, pending.name, 0); });
    char buffer[16 * 1024];
    pending_restores.remove_all([&](const PendingRestore& pending) {
        give_back(pending.target, pending.copy, pending.size, buffer);
    });
    errno = saved;
}

struct OutputFile::State {
    // Replaced by a new file; written in place, a regular file whose old contents are kept until
    // the new ones are complete; or a stream written as it is (a pipe, a device, a descriptor).
    enum class Way { Replace, InPlace, Stream };

    std::string path;  // as the caller gave it, for error texts
    int fd = -1;       // what is written: the target itself, or the new file
    bool reader_left = false;
    Way way = Way::Replace;

    // Only for a replacement:
    int folder = -1;          // the target's folder
    std::string target_name;  // the target's name in it
    bool target_exists = false;
    int old_file = -1;  // the old file, whose identity the new one takes
    bool old_writable = false;
    bool old_readable = false;
    struct stat old_info {};
    bool unnamed = false;                      // the new file has no name until it is complete
    char temporary[kTemporaryNameBytes] = {};  // its name when it has one
    int pending = -1;  // its slot in the table of names to remove on a signal
    std::mt19937_64 random{std::random_device{}()};
    std::uint64_t unsynced = 0;  // bytes written since the last sync
    int sync_error = 0;          // of a sync on the way, reported at the commit

    // Only in place:
    bool at_position = false;  // a descriptor's file, written from where it stands
    bool touched = false;      // the first write has begun: the file may be cut
    bool kept = false;         // its old contents can be given back
    int copy = -1;             // what was cut, where something before the old end was
    off_t old_size = 0;
    int restore = -1;  // the copy's slot in the table of contents to put back on a signal

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { discard(); }

    Error failure() const { return io_error(path); }

    // Gives up a replacement that was begun and writes the path itself, through the old file
    // where one was opened. Nothing is changed yet.
    static Result<OutputFile> in_place(OutputFile file) {
        State& out = *file.state_;
        out.drop_new_file();
        out.way = Way::InPlace;
        if (out.old_file >= 0) {
            if (!out.old_writable) {
                errno = ETXTBSY;
                return out.failure();
            }
            out.fd = std::exchange(out.old_file, -1);
        } else {
            out.fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
            if (out.fd < 0) return out.failure();
            out.old_readable = false;  // it was not there, or was no regular file
        }
        struct stat info {};
        if (::fstat(out.fd, &info) != 0) return out.failure();
        if (!S_ISREG(info.st_mode)) out.way = Way::Stream;
        return file;
    }

    // Keeps the old contents and cuts the file, just before the first new bytes: at its start,
    // or for a descriptor's file where the descriptor stands (never where it appends).
    bool begin_in_place() {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return false;
        old_size = info.st_size;
        off_t start = 0;
        if (at_position && (::fcntl(fd, F_GETFL) & O_APPEND) == 0) {
            start = ::lseek(fd, 0, SEEK_CUR);
            if (start < 0) return false;
        } else if (at_position) {
            start = old_size;
        }
        // A file that may be written but not read is written without a copy, as it always was.
        kept = start >= old_size;
        if (start < old_size && old_readable) {
            copy = keep_old_contents(fd, old_size);
            if (copy < 0) return false;
            kept = true;
        }
        if (kept) {
            remove_on_ending_signals();
            restore = pending_restores.add(PendingRestore{fd, copy, old_size});
        }
        touched = true;
        if (start >= old_size) return true;
        while (::ftruncate(fd, start) != 0) {
            if (errno != EINTR) return false;
        }
        return ::lseek(fd, start, SEEK_SET) == start;
    }

    // Gives the file its old contents again, unless a process that is ending does it already.
    void put_back() noexcept {
        if (!touched || !kept) return;
        touched = kept = false;
        const int saved = errno;
        // A slot that an ending process has taken is its to give back.
        if (restore >= 0 && !pending_restores.drop(std::exchange(restore, -1))) return;
        char buffer[64 * 1024];
        give_back(fd, copy, old_size, buffer);
        errno = saved;
    }

    void drop_copy() noexcept {
        if (restore >= 0 && !pending_restores.drop(std::exchange(restore, -1))) return;
        if (copy >= 0) ::close(copy);
        copy = -1;
    }

    void drop_new_file() noexcept {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (temporary[0] != '\0') ::unlinkat(folder, temporary, 0);
        temporary[0] = '\0';
        drop_pending(std::exchange(pending, -1));
        if (folder >= 0) ::close(folder);
        folder = -1;
    }

    void discard() noexcept {
        if (way == Way::InPlace) put_back();
        drop_copy();
        drop_new_file();
        if (old_file >= 0) ::close(old_file);
        old_file = -1;
    }

    // A new file in the target's folder: unnamed where the system can make one and later give
    // it a name, else under a fresh name that a signal removes.
    bool make_new_file() {
        fd = open_unnamed_file(folder, 0666, false);
        if (fd >= 0) {
            unnamed = true;
            return true;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            random_name(random, temporary);
            pending = add_pending(folder, temporary);
            // 0666 less the umask, as for any new file.
            fd = ::openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) return true;
            const int error = errno;
            temporary[0] = '\0';
            drop_pending(std::exchange(pending, -1));
            errno = error;
            if (error != EEXIST) return false;
        }
        return false;
    }

    // Gives the complete unnamed file a temporary name beside the target.
    bool name_new_file() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            random_name(random, temporary);
            pending = add_pending(folder, temporary);
            if (name_unnamed_file(fd, folder, temporary)) return true;
            const int error = errno;
            temporary[0] = '\0';
            drop_pending(std::exchange(pending, -1));
            if (error != EEXIST) {
                errno = error;
                return false;
            }
        }
        errno = EEXIST;
        return false;
    }

    // Syncs the data written so far, so that the sync before the commit has little left to do.
    // It runs on the writing thread, between two frames. A failure is kept, as the next sync on
    // the same descriptor would not report it again.
    void sync_on_the_way() {
        unsynced = 0;
        if (sync_error != 0) return;
        while (::fdatasync(fd) != 0) {
            if (errno != EINTR) {
                sync_error = errno;
                return;
            }
        }
    }

    // Opens the regular file at the path: for writing where it may be written, for reading only
    // where it is a program that is running (which can be replaced but not written).
    bool open_old_file() {
        constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        old_file = ::open(path.c_str(), O_RDWR | kFlags);
        old_writable = old_readable = old_file >= 0;
        if (old_file < 0 && errno == EACCES) {
            old_file = ::open(path.c_str(), O_WRONLY | kFlags);
            old_writable = old_file >= 0;
        }
        if (old_file < 0 && errno == ETXTBSY) {
            old_file = ::open(path.c_str(), O_RDONLY | kFlags);
            old_readable = old_file >= 0;
        }
        return old_file >= 0;
    }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept = default;

OutputFile::~OutputFile() = default;

bool OutputFile::reader_left() const {
    return state_ && state_->reader_left;
}

Result<OutputFile> OutputFile::create(const std::string& path) {
    OutputFile file(std::make_unique<State>());
    State& out = *file.state_;
    out.path = path;

    // A name for a descriptor that the process holds is written through that descriptor: a
    // regular file in place from the descriptor's position (at its end where it appends),
    // anything else as the stream that it is.
    if (const int held = descriptor_named_by(path); held >= 0) {
        struct stat named {};
        struct stat opened {};
        const int flags = ::fcntl(held, F_GETFL);
        if (flags < 0) return out.failure();  // not open: the name leads nowhere
        if ((flags & O_ACCMODE) != O_RDONLY && ::stat(path.c_str(), &named) == 0 &&
            ::fstat(held, &opened) == 0 && same_file(named, opened)) {
            out.fd = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
            if (out.fd < 0) return out.failure();
            out.way = S_ISREG(opened.st_mode) ? State::Way::InPlace : State::Way::Stream;
            out.at_position = true;
            out.old_readable = (flags & O_ACCMODE) == O_RDWR;
            return file;
        }
    }

    struct stat info {};
    std::string resolved = path;
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return State::in_place(std::move(file));
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return Error{path + ": not writing through a dangling symbolic link"};
    } else {
        if (!S_ISREG(info.st_mode)) return State::in_place(std::move(file));
        // The kernel follows the links once; everything after works from the file it opened.
        if (!out.open_old_file()) return out.failure();
        if (::fstat(out.old_file, &out.old_info) != 0) return out.failure();
        if (!S_ISREG(out.old_info.st_mode)) {
            ::close(std::exchange(out.old_file, -1));  // it changed since it was looked at
            return State::in_place(std::move(file));
        }
        // Another name of the same file would keep the old contents.
        if (out.old_info.st_nlink > 1) return State::in_place(std::move(file));
        // Where the system cannot say which name it opened, the path itself is that name when
        // its last part is no link; the check below makes sure of it.
        struct stat last {};
        const std::optional<std::string> named = path_of_open_file(out.old_file);
        if (named) {
            resolved = *named;
        } else if (::lstat(path.c_str(), &last) != 0 || !S_ISREG(last.st_mode)) {
            return State::in_place(std::move(file));
        }
        out.target_exists = true;
    }
    out.target_name = name_of(resolved);
    if (out.target_name.empty() || out.target_name == "." || out.target_name == "..")
        return State::in_place(std::move(file));
    out.folder = open_folder(folder_of(resolved));
    if (out.folder < 0) {
        if (refused_by_folder(errno)) return State::in_place(std::move(file));
        return out.failure();
    }
    if (out.target_exists) {
        // The name must still lead to the file that was opened.
        struct stat there {};
        if (::fstatat(out.folder, out.target_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            !same_file(there, out.old_info))
            return State::in_place(std::move(file));
    }
    // A name given in a folder that keeps every name could never be taken back.
    if (folder_keeps_names(out.folder)) return State::in_place(std::move(file));
    if (!out.make_new_file()) {
        if (refused_by_folder(errno)) return State::in_place(std::move(file));
        const Error error = out.failure();
        out.discard();
        return error;
    }
    if (out.target_exists && !carry_identity(out.old_file, out.fd, out.old_info)) {
        if (refused_identity(errno)) return State::in_place(std::move(file));
        const Error error = out.failure();
        out.discard();
        return error;
    }
    return file;
}

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (!state_ || state_->fd < 0)
        return Error{io_error_text(state_ ? state_->path : std::string(),
                                   std::make_error_code(std::errc::bad_file_descriptor))};
    State& out = *state_;
    const auto fail = [&out]() -> Status {
        const Error error = out.failure();
        out.discard();
        return error;
    };
    if (out.way == State::Way::InPlace && !out.touched && !out.begin_in_place()) return fail();
    const std::uint64_t total = bytes.size();
    while (!bytes.empty()) {
        const ssize_t written = ::write(out.fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            out.reader_left = errno == EPIPE;
            return fail();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (out.way == State::Way::Replace) {
        out.unsynced += total;
        if (out.unsynced >= kSyncStepBytes) out.sync_on_the_way();
    }
    return {};
}

Status OutputFile::commit() {
    if (!state_ || state_->fd < 0)
        return Error{io_error_text(state_ ? state_->path : std::string(),
                                   std::make_error_code(std::errc::bad_file_descriptor))};
    State& out = *state_;
    const auto fail = [&out]() -> Status {
        const Error error = out.failure();
        out.discard();
        return error;
    };
    if (out.way == State::Way::InPlace && !out.touched && !out.begin_in_place()) return fail();
    if (out.way != State::Way::Replace) {
        // The new contents are whole: the old ones are no longer wanted.
        out.drop_copy();
        out.touched = false;
        if (::close(std::exchange(out.fd, -1)) != 0) return out.failure();
        return {};
    }
    // Writing clears the set-ID bits of a file, so they are given again; then the bytes reach
    // the disk before the name does, so that a crash leaves the old file or the whole new one.
    if (out.target_exists && !carry_identity(out.old_file, out.fd, out.old_info)) return fail();
    if (out.sync_error != 0) {
        errno = out.sync_error;
        return fail();
    }
    while (::fsync(out.fd) != 0) {
        if (errno != EINTR) return fail();
    }
    // A new target is named at once; an existing one is replaced by a rename.
    const bool named = out.unnamed && !out.target_exists &&
                       name_unnamed_file(out.fd, out.folder, out.target_name.c_str());
    if (!named) {
        if (out.unnamed && !out.name_new_file()) return fail();
        if (::close(std::exchange(out.fd, -1)) != 0) return fail();
        if (::renameat(out.folder, out.temporary, out.folder, out.target_name.c_str()) != 0)
            return fail();
        out.temporary[0] = '\0';
    }
    ::fsync(out.folder);
    out.discard();
    return {};
}

}  // namespace chirpex
