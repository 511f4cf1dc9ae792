// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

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

bool is_device_path(const std::string& path) {
    return path.starts_with("/dev/") || path.starts_with("/proc/");
}

}  // namespace

Result<InputFile> InputFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return io_error(path);
    InputFile file(path, fd, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return io_error(path);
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

struct OutputFile::State {
    std::string path;       // as the caller gave it, for error texts
    std::string target;     // the file that is replaced
    std::string temporary;  // empty for a direct write
    int fd = -1;

    Error failure() const { return io_error(path); }

    void discard() noexcept {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!temporary.empty()) ::unlink(temporary.c_str());
        temporary.clear();
    }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept = default;

OutputFile::~OutputFile() {
    if (state_) state_->discard();
}

Result<OutputFile> OutputFile::create(const std::string& path) {
    OutputFile file(std::make_unique<State>());
    State& out = *file.state_;
    out.path = path;
    if (!is_device_path(path)) {
        Result<std::string> target = follow_links(path);
        if (!target) return std::move(target).take_error();
        out.target = std::move(*target);
    }
    struct stat info {};
    const bool exists = !out.target.empty() && ::stat(out.target.c_str(), &info) == 0;
    if (out.target.empty() || (exists && !S_ISREG(info.st_mode))) {
        out.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out.fd < 0) return io_error(path);
        out.target.clear();
        return file;
    }

    const std::string prefix = folder_of(out.target) + "/." + name_of(out.target) + ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        out.temporary = prefix + suffix + ".tmp";
        // 0666 less the umask, as for any new file.
        out.fd = ::open(out.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd < 0 && errno != EEXIST) break;
    }
    if (out.fd < 0) {
        out.temporary.clear();
        return io_error(path);
    }
    if (exists && ::fchmod(out.fd, info.st_mode & 07777) != 0) return out.failure();
    return file;
}

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
    State& out = *state_;
    if (out.fd < 0)
        return Error{io_error_text(out.path, std::make_error_code(std::errc::bad_file_descriptor))};
    while (!bytes.empty()) {
        const ssize_t written = ::write(out.fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const Error error = out.failure();
            out.discard();
            return error;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Status OutputFile::commit() {
    State& out = *state_;
    if (out.fd < 0)
        return Error{io_error_text(out.path, std::make_error_code(std::errc::bad_file_descriptor))};
    if (out.temporary.empty()) {
        const int fd = std::exchange(out.fd, -1);
        if (::close(fd) != 0) return out.failure();
        return {};
    }
    // The bytes reach the disk before the name does, so a crash leaves the old file or the
    // whole new one.
    if (::fsync(out.fd) != 0 || ::close(std::exchange(out.fd, -1)) != 0 ||
        ::rename(out.temporary.c_str(), out.target.c_str()) != 0) {
        const Error error = out.failure();
        out.discard();
        return error;
    }
    out.temporary.clear();
    const Descriptor folder(
        ::open(folder_of(out.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return {};
}

}  // namespace chirpex
