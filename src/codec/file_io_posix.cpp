// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "file_io.h"
#include "file_io_os.h"

namespace chirpex {

namespace {

// Symbolic links followed from an output path before giving up, as the system does.
constexpr int kMaxLinks = 40;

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

// The path with its symbolic links followed to the file they finally name, which need not
// exist yet.
Result<std::string> follow_links(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) return io_error(path);
        link.resize(static_cast<std::size_t>(length));
        current = link.starts_with('/') ? link : folder_of(current) + "/" + link;
    }
    return Error{
        io_error_text(path, std::make_error_code(std::errc::too_many_symbolic_link_levels))};
}

// How much newly written data the background sync lets pile up before it syncs again.
constexpr std::uint64_t kSyncBytes = 4 * 1024 * 1024;

// Syncs a new file's data on a thread of its own while the file is still being written, so that
// the final sync before the file is named finds little left to do: a disk with a cache of its
// own takes a sync's time in proportion to the data written since the last one, and that time
// then overlaps the work that produces the data. Only a speed-up: the final sync still makes
// the whole file durable. A failed sync is kept to be reported, as the next sync on the same
// descriptor would not report it again.
class BackgroundSync {
  public:
    explicit BackgroundSync(int fd) : fd_(fd) {}
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;
    ~BackgroundSync() { finish(); }

    void wrote(std::uint64_t bytes) {
        bool wanted = false;
        {
            const std::lock_guard lock(mutex_);
            written_ += bytes;
            wanted = written_ - synced_ >= kSyncBytes;
        }
        if (!wanted) return;
        // Started only for a file that grows past the first step, as most outputs never do.
        if (!thread_.joinable() && !unstarted_) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                unstarted_ = true;  // the final sync does it all
            }
        }
        wake_.notify_one();
    }

    // Stops the syncs once the one under way has ended; the error of a failed one, or 0.
    int finish() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        return error_;
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || written_ - synced_ >= kSyncBytes; });
            if (stopping_) return;
            const std::uint64_t covered = written_;
            lock.unlock();
            const int result = ::fdatasync(fd_);
            const int error = errno;
            lock.lock();
            if (result != 0 && error != EINTR) {
                error_ = error;
                return;
            }
            // An interrupted sync is made again at once.
            if (result == 0) synced_ = covered;
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t written_ = 0;
    std::uint64_t synced_ = 0;
    bool stopping_ = false;
    int error_ = 0;
    bool unstarted_ = false;
    std::thread thread_;
};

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

enum PendingState : int { kFree, kFilling, kPending, kRemoving };

// A named temporary file that is not yet renamed over its target. The signal handlers and the
// out-of-memory exits end the process past every destructor, so what they must remove has to be
// reachable from anywhere, in memory that is never freed: this table is the one process-wide
// state of the unit. A slot is claimed and released with atomic exchanges, which are safe in a
// signal handler.
struct PendingName {
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[kTemporaryNameBytes] = {};
};
PendingName pending_names[kPendingSlots];

void remove_and_end(int signal) {
    remove_unfinished_outputs();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

// The signals that end a program by default and that a user sends to stop a write. A handler
// that someone else installed (or an ignored signal) is left as it is: its owner decides how the
// program ends.
void remove_on_ending_signals() {
    [[maybe_unused]] static const bool installed = [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = remove_and_end;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
        return true;
    }();
}

// The slot that now names `name` in `folder`, or -1 when every slot is taken.
int add_pending(int folder, const char* name) {
    remove_on_ending_signals();
    for (int slot = 0; slot < kPendingSlots; ++slot) {
        int expected = kFree;
        if (!pending_names[slot].state.compare_exchange_strong(expected, kFilling)) continue;
        pending_names[slot].folder = folder;
        std::memcpy(pending_names[slot].name, name, kTemporaryNameBytes);
        pending_names[slot].state.store(kPending);
        return slot;
    }
    return -1;
}

void drop_pending(int slot) {
    if (slot < 0) return;
    int expected = kPending;
    // A slot being removed belongs to a process that is ending; it stays taken.
    pending_names[slot].state.compare_exchange_strong(expected, kFree);
}

void random_name(std::mt19937_64& random, char (&name)[kTemporaryNameBytes]) {
    std::snprintf(name, sizeof name, ".chirpex-%016llx.tmp",
                  static_cast<unsigned long long>(random()));
}

std::string descriptor_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Where a replacement goes: the folder and name of the file that the path finally names, and
// that file's state when it exists.
struct Target {
    std::string folder;
    std::string name;
    bool exists = false;
    struct stat info {};
};

// The replacement's target, or nothing when the path is to be written in place: when it names no
// regular file (a terminal, a pipe, a device, a folder), or one whose name cannot be found by
// following its links (such as a descriptor of a deleted file under /proc).
std::optional<Target> replacement_target(const std::string& path) {
    Target target;
    target.exists = ::stat(path.c_str(), &target.info) == 0;
    if (!target.exists && errno != ENOENT) return std::nullopt;
    if (target.exists && !S_ISREG(target.info.st_mode)) return std::nullopt;
    Result<std::string> followed = follow_links(path);
    if (!followed) return std::nullopt;
    struct stat named {};
    const bool named_exists = ::lstat(followed->c_str(), &named) == 0;
    if (named_exists != target.exists) return std::nullopt;
    if (target.exists && (named.st_dev != target.info.st_dev || named.st_ino != target.info.st_ino))
        return std::nullopt;
    target.folder = folder_of(*followed);
    target.name = name_of(*followed);
    if (target.name.empty() || target.name == "." || target.name == "..") return std::nullopt;
    return target;
}

// The names of the extended attributes of an open file; none where the file system keeps none.
std::optional<std::vector<std::string>> attribute_names(int fd) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::vector<std::string>{};
            return std::nullopt;
        }
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;  // attributes were added meanwhile
        if (got < 0) return std::nullopt;
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const std::size_t end = list.find('\0', at);
            names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
}

// The security label is the policy's to give to a new file in the folder, not ours to copy.
bool carried(const std::string& name) {
    return name != "security.selinux";
}

bool copy_attribute(int from, int to, const std::string& name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        return ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
    }
}

// Gives the new file `to` the owner, group, permissions and extended attributes (ACLs among
// them) of the old file `from`; false when one of them cannot be given. The owner comes first,
// because a change of owner clears the set-ID bits and the file capabilities, and the ACLs
// before the permissions, whose group bits are the ACL's mask.
bool carry_identity(int from, int to, const struct stat& old) {
    struct stat now {};
    if (::fstat(to, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    const std::optional<std::vector<std::string>> old_names = attribute_names(from);
    const std::optional<std::vector<std::string>> new_names = attribute_names(to);
    if (!old_names || !new_names) return false;
    // What the folder gave the new file (a default ACL) but the old file did not have.
    for (const std::string& name : *new_names) {
        if (!carried(name) ||
            std::find(old_names->begin(), old_names->end(), name) != old_names->end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0) return false;
    }
    for (const std::string& name : *old_names) {
        if (carried(name) && !copy_attribute(from, to, name)) return false;
    }
    if (::fchmod(to, old.st_mode & 07777) != 0 || ::fstat(to, &now) != 0) return false;
    // Bits the system dropped without failing (a set-group-ID bit for a group not ours).
    if ((now.st_mode & 07777) != (old.st_mode & 07777) || now.st_uid != old.st_uid ||
        now.st_gid != old.st_gid) {
        errno = EPERM;
        return false;
    }
    return true;
}

}  // namespace

void remove_unfinished_outputs() noexcept {
    for (PendingName& pending : pending_names) {
        int expected = kPending;
        if (pending.state.compare_exchange_strong(expected, kRemoving))
            ::unlinkat(pending.folder, pending.name, 0);
    }
}

struct OutputFile::State {
    std::string path;  // as the caller gave it, for error texts
    int fd = -1;       // what is written: the target itself, or the new file
    bool reader_left = false;

    // Only for a replacement:
    bool replacing = false;
    int folder = -1;          // the target's folder
    std::string target_name;  // the target's name in it
    bool target_exists = false;
    int old_file = -1;  // the old file, whose identity the new one takes
    struct stat old_info {};
    bool unnamed = false;                      // the new file has no name until it is complete
    char temporary[kTemporaryNameBytes] = {};  // its name when it has one
    int pending = -1;  // its slot in the table of names to remove on a signal
    std::mt19937_64 random{std::random_device{}()};
    std::optional<BackgroundSync> syncing;  // of the new file while it is written

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { discard(); }

    Error failure() const { return io_error(path); }

    // Gives up a replacement that was begun and opens the path itself.
    static Result<OutputFile> in_place(OutputFile file) {
        State& out = *file.state_;
        out.discard();
        out.replacing = false;
        out.fd =
            ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        if (out.fd < 0) return io_error(out.path);
        return file;
    }

    void discard() noexcept {
        syncing.reset();
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (temporary[0] != '\0') ::unlinkat(folder, temporary, 0);
        temporary[0] = '\0';
        drop_pending(std::exchange(pending, -1));
        if (old_file >= 0) ::close(old_file);
        old_file = -1;
        if (folder >= 0) ::close(folder);
        folder = -1;
    }

    // A new file in the target's folder: unnamed where the system can make one and later give
    // it a name, else under a fresh name that a signal removes.
    bool make_new_file() {
        fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Naming it later goes through its descriptor's link under /proc.
            struct stat own {};
            struct stat linked {};
            if (::fstat(fd, &own) == 0 && ::stat(descriptor_path(fd).c_str(), &linked) == 0 &&
                own.st_ino == linked.st_ino && own.st_dev == linked.st_dev) {
                unnamed = true;
                return true;
            }
            ::close(std::exchange(fd, -1));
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
            if (error != EEXIST) return false;
        }
        return false;
    }

    // Gives the complete unnamed file a temporary name beside the target.
    bool name_new_file() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            random_name(random, temporary);
            pending = add_pending(folder, temporary);
            if (::linkat(AT_FDCWD, descriptor_path(fd).c_str(), folder, temporary,
                         AT_SYMLINK_FOLLOW) == 0)
                return true;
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
    std::optional<Target> target = replacement_target(path);
    if (!target) return State::in_place(std::move(file));

    const std::string target_path = target->folder + "/" + target->name;
    if (target->exists) {
        // A file that cannot be written is not replaced either. A program that is running
        // cannot be written but can be replaced, and its attributes are read through a
        // descriptor for reading.
        out.old_file = ::open(target_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (out.old_file < 0 && errno == ETXTBSY)
            out.old_file =
                ::open(target_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (out.old_file < 0) return io_error(path);
        if (::fstat(out.old_file, &out.old_info) != 0) return io_error(path);
        // Another name of the same file would keep the old contents.
        if (!S_ISREG(out.old_info.st_mode) || out.old_info.st_nlink > 1)
            return State::in_place(std::move(file));
    }
    out.folder = ::open(target->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out.folder < 0)
        out.folder = ::open(target->folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (out.folder < 0 || !out.make_new_file()) return State::in_place(std::move(file));
    out.replacing = true;
    out.syncing.emplace(out.fd);
    out.target_name = target->name;
    out.target_exists = target->exists;
    if (target->exists && !carry_identity(out.old_file, out.fd, out.old_info))
        return State::in_place(std::move(file));
    return file;
}

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (!state_ || state_->fd < 0)
        return Error{io_error_text(state_ ? state_->path : std::string(),
                                   std::make_error_code(std::errc::bad_file_descriptor))};
    State& out = *state_;
    const std::uint64_t total = bytes.size();
    while (!bytes.empty()) {
        const ssize_t written = ::write(out.fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            out.reader_left = errno == EPIPE;
            const Error error = out.failure();
            out.discard();
            return error;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (out.syncing) out.syncing->wrote(total);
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
    if (!out.replacing) {
        if (::close(std::exchange(out.fd, -1)) != 0) return out.failure();
        return {};
    }
    // Writing clears the set-ID bits and file capabilities of a file, so they are given again;
    // then the bytes reach the disk before the name does, so that a crash leaves the old file or
    // the whole new one.
    if (out.target_exists && !carry_identity(out.old_file, out.fd, out.old_info)) return fail();
    if (const int error = out.syncing->finish(); error != 0) {
        errno = error;
        return fail();
    }
    if (::fsync(out.fd) != 0) return fail();
    // A new target is named at once; an existing one is replaced by a rename.
    const bool named = out.unnamed && !out.target_exists &&
                       ::linkat(AT_FDCWD, descriptor_path(out.fd).c_str(), out.folder,
                                out.target_name.c_str(), AT_SYMLINK_FOLLOW) == 0;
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
