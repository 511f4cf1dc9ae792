#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "large_memory.h"

namespace chirpex {

namespace {

// How much a read of a file without a known size takes at first.
constexpr std::size_t kFirstReadBytes = 64 * 1024;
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

std::string io_error_text(const std::string& path, const std::error_code& error) {
    return path + ": " + error.message();
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

FileBytes::~FileBytes() {
    release();
}

void FileBytes::release() noexcept {
    if (data_ != nullptr) release_large(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

Result<FileBytes> read_file_bytes(
    const std::string& path, std::uint64_t max_bytes,
    const std::function<bool(std::span<const std::uint8_t>)>& worth_reading) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return io_error(path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return io_error(path);

    // Never more than one byte past the limit, so that an endless input ends.
    const std::uint64_t most = max_bytes == kNoReadLimit ? max_bytes : max_bytes + 1;
    // A regular file is read into one block of its size; pipes, devices and files that report
    // no size grow as they are read.
    std::uint64_t wanted = S_ISREG(info.st_mode) && info.st_size > 0
                               ? static_cast<std::uint64_t>(info.st_size)
                               : kFirstReadBytes;
    wanted = std::min(wanted, most);
    if (wanted > SIZE_MAX / 2)
        return Error{io_error_text(path, std::make_error_code(std::errc::not_enough_memory))};

    FileBytes out;
    out.capacity_ = static_cast<std::size_t>(std::max<std::uint64_t>(wanted, 1));
    out.data_ = static_cast<std::uint8_t*>(allocate_large(out.capacity_));
    for (;;) {
        if (out.size_ == out.capacity_) {
            if (out.size_ >= most) break;
            // Usually the file's end, found without growing the block.
            std::uint8_t probe;
            const ssize_t more = ::read(file.get(), &probe, 1);
            if (more < 0) {
                if (errno == EINTR) continue;
                return io_error(path);
            }
            if (more == 0) break;
            // The file held more than it said, or has no size: grow by doubling.
            const std::size_t grown = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::uint64_t{out.capacity_} * 2, most));
            auto* bigger = static_cast<std::uint8_t*>(allocate_large(grown));
            std::memcpy(bigger, out.data_, out.size_);
            release_large(out.data_, out.capacity_);
            out.data_ = bigger;
            out.capacity_ = grown;
            out.data_[out.size_++] = probe;
            continue;
        }
        const ssize_t got = ::read(file.get(), out.data_ + out.size_, out.capacity_ - out.size_);
        if (got < 0) {
            if (errno == EINTR) continue;
            return io_error(path);
        }
        if (got == 0) break;
        out.size_ += static_cast<std::size_t>(got);
        if (worth_reading && !worth_reading(out.bytes())) break;
    }
    return out;
}

Result<std::optional<std::uint64_t>> regular_file_size(const std::string& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return io_error(path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return io_error(path);
    if (!S_ISREG(info.st_mode)) return std::optional<std::uint64_t>{};
    return std::optional<std::uint64_t>{static_cast<std::uint64_t>(info.st_size)};
}

Result<ByteList> read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    Result<FileBytes> file = read_file_bytes(path, max_bytes);
    if (!file) return std::move(file).take_error();
    const std::span<const std::uint8_t> bytes = file->bytes();
    return ByteList(bytes.begin(), bytes.end());
}

Result<OutputFile> OutputFile::create(const std::string& path) {
    OutputFile out;
    out.path_ = path;
    if (!is_device_path(path)) {
        Result<std::string> target = follow_links(path);
        if (!target) return std::move(target).take_error();
        out.target_ = std::move(*target);
    }
    struct stat info {};
    const bool exists = !out.target_.empty() && ::stat(out.target_.c_str(), &info) == 0;
    if (out.target_.empty() || (exists && !S_ISREG(info.st_mode))) {
        out.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out.fd_ < 0) return io_error(path);
        out.target_.clear();
        return out;
    }

    const std::string prefix = folder_of(out.target_) + "/." + name_of(out.target_) + ".";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && out.fd_ < 0; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        out.temporary_ = prefix + suffix + ".tmp";
        // 0666 less the umask, as for any new file.
        out.fd_ = ::open(out.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd_ < 0 && errno != EEXIST) break;
    }
    if (out.fd_ < 0) {
        out.temporary_.clear();
        return io_error(path);
    }
    if (exists && ::fchmod(out.fd_, info.st_mode & 07777) != 0) return out.failure();
    return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)) {
    other.temporary_.clear();
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

Error OutputFile::failure() const {
    return io_error(path_);
}

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0)
        return Error{io_error_text(path_, std::make_error_code(std::errc::bad_file_descriptor))};
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const Error error = failure();
            discard();
            return error;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Status OutputFile::commit() {
    if (fd_ < 0)
        return Error{io_error_text(path_, std::make_error_code(std::errc::bad_file_descriptor))};
    if (temporary_.empty()) {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) return failure();
        return {};
    }
    // The bytes reach the disk before the name does, so a crash leaves the old file or the
    // whole new one.
    if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0 ||
        ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const Error error = failure();
        discard();
        return error;
    }
    temporary_.clear();
    const Descriptor folder(::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return {};
}

Status write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    Result<OutputFile> file = OutputFile::create(path);
    if (!file) return std::move(file).take_error();
    if (Status written = file->write(bytes); !written) return written;
    return file->commit();
}

}  // namespace chirpex
