// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <memory>
#include <random>
#include <utility>

#include "file_io.h"
#include "file_io_os.h"
#include "wide_text.h"

namespace chirpex {

namespace {

// The C runtime reads and writes at most INT_MAX bytes at a time.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

std::error_code last_errno() {
    return {errno, std::generic_category()};
}

// The system's errors that the C runtime would report as an errno, worded as everywhere else
// (and as on other systems); the rest in the system's own words.
std::error_code system_error(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::make_error_code(std::errc::not_enough_memory);
        default:
            return {static_cast<int>(error), std::system_category()};
    }
}

Error io_error(const std::string& path, const std::error_code& error = last_errno()) {
    return Error{io_error_text(path, error)};
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) _close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Where the folder part of a path ends: after its last separator, or after the drive of a
// drive-relative path such as C:name.
std::size_t name_start(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator != std::wstring::npos) return separator + 1;
    if (path.size() >= 2 && path[1] == L':') return 2;
    return 0;
}

DWORD attributes_of(const std::wstring& path) {
    return GetFileAttributesW(path.c_str());
}

bool is_folder(const std::wstring& path) {
    const DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Names that are devices in every folder (NUL, CON, COM1, ...) and paths into the device
// namespace (\\.\...): written directly, never replaced. Newer systems no longer take such a
// name with an extension for the device, so one is an ordinary file here.
bool is_device_path(const std::wstring& path) {
    if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && path[2] == L'.' &&
        is_separator(path[3]))
        return true;
    std::wstring name = path.substr(name_start(path));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    static constexpr const wchar_t* kDevices[] = {L"NUL", L"CON",    L"PRN",
                                                  L"AUX", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices)
        if (name == device) return true;
    return name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT")) &&
           name[3] >= L'1' && name[3] <= L'9';
}

// A symbolic link is replaced as the file it names, as elsewhere; the system resolves the
// whole chain. A dangling link or one that cannot be opened is left to the write to report.
std::wstring followed(const std::wstring& path) {
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return path;
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= target.size()) {
        target.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (length == 0 || length >= target.size()) return path;
    target.resize(length);
    return target;
}

}  // namespace

bool names_regular_file(const std::string& path) {
    struct _stat64 info {};
    return _wstat64(to_wide(path).c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

Result<InputFile> InputFile::open(const std::string& path, bool regular_only) {
    const std::wstring wide = to_wide(path);
    // A device or a pipe is refused before it is opened: opening one may wait for its writer.
    if (regular_only && (is_device_path(wide) || (attributes_of(wide) != INVALID_FILE_ATTRIBUTES &&
                                                  !names_regular_file(path))))
        return Error{path + ": " + kNotRegularText};
    const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        // The system refuses to open a folder as a file; say what it is, as elsewhere.
        if (errno == EACCES && is_folder(wide))
            return io_error(path, std::make_error_code(std::errc::is_a_directory));
        return io_error(path);
    }
    InputFile file(path, fd, 0);
    struct _stat64 info {};
    if (_fstat64(fd, &info) != 0) return io_error(path);
    if (regular_only && (info.st_mode & _S_IFMT) != _S_IFREG)
        return Error{path + ": " + kNotRegularText};
    if ((info.st_mode & _S_IFMT) == _S_IFREG && info.st_size > 0)
        file.regular_size_ = static_cast<std::uint64_t>(info.st_size);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      regular_size_(other.regular_size_) {}

InputFile::~InputFile() {
    if (handle_ != kNoHandle) _close(static_cast<int>(handle_));
}

Result<std::size_t> InputFile::read(std::span<std::uint8_t> into) {
    const auto piece = static_cast<unsigned>(std::min(into.size(), kLargestTransfer));
    const int got = _read(static_cast<int>(handle_), into.data(), piece);
    if (got < 0) return io_error(path_);
    return static_cast<std::size_t>(got);
}

Status InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(handle_)));
    while (!into.empty()) {
        // The offset travels with the call, so that several threads read one handle at once.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const auto piece = static_cast<DWORD>(std::min(into.size(), kLargestTransfer));
        if (!ReadFile(file, into.data(), piece, &got, &at)) {
            const DWORD error = GetLastError();
            if (error != ERROR_HANDLE_EOF) return io_error(path_, system_error(error));
            got = 0;
        }
        if (got == 0) return Error{path_ + ": the file became shorter while it was read"};
        into = into.subspan(got);
        offset += got;
    }
    return {};
}

namespace {

// Temporary files not yet moved over their targets. The out-of-memory exits end the process
// past every destructor, so what they must remove has to be reachable from anywhere, in memory
// that is never freed: this table is the one process-wide state of the unit.
constexpr int kPendingSlots = 16;
enum PendingState : int { kFree, kFilling, kPending, kRemoving };
struct PendingName {
    std::atomic<int> state{kFree};
    wchar_t path[MAX_PATH + 64] = {};
};
PendingName pending_names[kPendingSlots];

int add_pending(const std::wstring& path) {
    if (path.size() >= MAX_PATH + 64) return -1;
    for (int slot = 0; slot < kPendingSlots; ++slot) {
        int expected = kFree;
        if (!pending_names[slot].state.compare_exchange_strong(expected, kFilling)) continue;
        std::copy(path.begin(), path.end(), pending_names[slot].path);
        pending_names[slot].path[path.size()] = L'\0';
        pending_names[slot].state.store(kPending);
        return slot;
    }
    return -1;
}

void drop_pending(int slot) {
    if (slot < 0) return;
    int expected = kPending;
    pending_names[slot].state.compare_exchange_strong(expected, kFree);
}

}  // namespace

void remove_unfinished_outputs() noexcept {
    for (PendingName& pending : pending_names) {
        int expected = kPending;
        if (pending.state.compare_exchange_strong(expected, kRemoving)) DeleteFileW(pending.path);
    }
}

// The paths are kept as UTF-8 and made UTF-16 for every call: the system's narrow calls would
// read them in the ANSI code page.
struct OutputFile::State {
    std::string path;       // as the caller gave it, for error texts
    std::string target;     // the file that is replaced
    std::string temporary;  // empty for a direct write
    int fd = -1;
    int pending = -1;  // the temporary file's slot for removal at an abrupt end
    bool reader_left = false;

    Error failure() const { return io_error(path); }

    void discard() noexcept {
        if (fd >= 0) _close(fd);
        fd = -1;
        if (!temporary.empty()) _wunlink(to_wide(temporary).c_str());
        temporary.clear();
        drop_pending(std::exchange(pending, -1));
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
    const std::wstring wide = to_wide(path);
    if (is_device_path(wide)) {
        out.fd = _wopen(wide.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
        if (out.fd < 0) return io_error(path);
        return file;
    }
    const std::wstring target = followed(wide);
    const DWORD attributes = attributes_of(target);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return io_error(path, std::make_error_code(std::errc::is_a_directory));
        // A read-only file is one its owner asked to keep: the system refuses to replace it,
        // and saying so before anything is written leaves no temporary file behind.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return io_error(path, std::make_error_code(std::errc::permission_denied));
    }
    out.target = from_wide(target);

    const std::size_t start = name_start(target);
    // The temporary name has a fixed length, so that a target whose name is as long as the
    // system allows can still be replaced.
    const std::wstring prefix = target.substr(0, start) + L".chirpex-";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
        wchar_t suffix[17];
        std::swprintf(suffix, 17, L"%016llx", static_cast<unsigned long long>(random()));
        const std::wstring temporary = prefix + suffix + L".tmp";
        out.fd =
            _wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
        if (out.fd >= 0) {
            out.temporary = from_wide(temporary);
            out.pending = add_pending(temporary);
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (out.fd < 0) return io_error(path);
    return file;
}

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
    State& out = *state_;
    if (out.fd < 0)
        return Error{io_error_text(out.path, std::make_error_code(std::errc::bad_file_descriptor))};
    while (!bytes.empty()) {
        const auto piece = static_cast<unsigned>(std::min(bytes.size(), kLargestTransfer));
        const int written = _write(out.fd, bytes.data(), piece);
        if (written < 0) {
            // The C runtime reports a pipe whose reader left as an invalid argument.
            const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(out.fd));
            out.reader_left =
                (errno == EPIPE || errno == EINVAL) && GetFileType(handle) == FILE_TYPE_PIPE;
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
        if (_close(fd) != 0) return out.failure();
        return {};
    }
    // The bytes reach the disk (_commit is FlushFileBuffers) before the name does, and the move
    // returns only once it is on the disk too, so a crash leaves the old file or the whole new
    // one. A plain rename would refuse an existing target.
    if (_commit(out.fd) != 0 || _close(std::exchange(out.fd, -1)) != 0) {
        const Error error = out.failure();
        out.discard();
        return error;
    }
    if (!MoveFileExW(to_wide(out.temporary).c_str(), to_wide(out.target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const Error error = io_error(out.path, system_error(GetLastError()));
        out.discard();
        return error;
    }
    out.temporary.clear();
    drop_pending(std::exchange(out.pending, -1));
    return {};
}

bool OutputFile::reader_left() const {
    return state_ && state_->reader_left;
}

}  // namespace chirpex
