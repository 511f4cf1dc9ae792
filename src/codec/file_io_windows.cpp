// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "file_io.h"
#include "file_io_os.h"
#include "pending_names.h"
#include "wide_text.h"

namespace chirpex {

namespace {

// The most that one ReadFile or WriteFile moves.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// The system's own text for one of its errors, in UTF-8 and in the form of the other systems'
// texts: one line, no final full stop.
class WindowsCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "windows"; }
    std::string message(int code) const override {
        wchar_t text[512];
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            static_cast<DWORD>(code), 0, text, static_cast<DWORD>(std::size(text)), nullptr);
        std::wstring_view words(text, length);
        while (!words.empty() && (std::iswspace(words.back()) || words.back() == L'.'))
            words.remove_suffix(1);
        while (!words.empty() && std::iswspace(words.front())) words.remove_prefix(1);
        if (words.empty()) return "error " + std::to_string(static_cast<DWORD>(code));
        return from_wide(words);
    }
};

const std::error_category& windows_category() {
    static const WindowsCategory category;
    return category;
}

// A system error. Those that mean exactly what a POSIX error means keep its text, which the
// other systems print in the same case, so that a command fails alike everywhere; the rest are
// in the system's own words, since the nearest POSIX text would say something else.
std::error_code system_error(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::make_error_code(std::errc::not_enough_memory);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        default:
            return {static_cast<int>(error), windows_category()};
    }
}

Error io_error(const std::string& path, const std::error_code& error) {
    return Error{io_error_text(path, error)};
}

Error last_error(const std::string& path) {
    return io_error(path, system_error(GetLastError()));
}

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

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// What a path's last name says of devices.
enum class DeviceName {
    None,      // an ordinary file
    Device,    // a device that is written directly: NUL, the console's own, \\.\...
    Reserved,  // a name the system keeps for a device, which no one means as a file name
};

// The system takes CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9 (with the superscripts
// 1, 2 and 3) for devices in every folder, also with an extension and blanks before it
// (nul.wav, "aux .txt"). Only NUL on its own is written to, on purpose: into nothing. The
// console's own names and paths into the device namespace (\\.\...) name a device outright.
DeviceName device_name(const std::wstring& path) {
    if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && path[2] == L'.' &&
        is_separator(path[3]))
        return DeviceName::Device;
    const std::wstring name = upper(path.substr(name_start(path)));
    if (name == L"NUL" || name == L"CONIN$" || name == L"CONOUT$") return DeviceName::Device;
    std::wstring base = name.substr(0, name.find_first_of(L".:"));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (const wchar_t* reserved : {L"CON", L"PRN", L"AUX", L"NUL"})
        if (base == reserved) return DeviceName::Reserved;
    if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
        ((base[3] >= L'0' && base[3] <= L'9') || base[3] == L'\u00b9' || base[3] == L'\u00b2' ||
         base[3] == L'\u00b3'))
        return DeviceName::Reserved;
    return DeviceName::None;
}

Error reserved_error(const std::string& path) {
    return Error{path + ": reserved for a device on Windows"};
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

// Others may read, write, rename and delete a file while it is open here, as on other systems;
// the handle is not inherited by programs started meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

bool names_regular_file(const std::string& path) {
    struct _stat64 info {};
    return _wstat64(to_wide(path).c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

Result<InputFile> InputFile::open(const std::string& path, bool regular_only) {
    const std::wstring wide = to_wide(path);
    const DeviceName device = device_name(wide);
    if (device == DeviceName::Reserved) return reserved_error(path);
    // A device or a pipe is refused before it is opened: opening one may wait for its writer.
    if (regular_only &&
        (device == DeviceName::Device ||
         (attributes_of(wide) != INVALID_FILE_ATTRIBUTES && !names_regular_file(path))))
        return Error{path + ": " + kNotRegularText};
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // The system refuses to open a folder as a file; say what it is, as elsewhere.
        if (error == ERROR_ACCESS_DENIED && is_folder(wide))
            return io_error(path, std::make_error_code(std::errc::is_a_directory));
        return io_error(path, system_error(error));
    }
    InputFile file(path, reinterpret_cast<std::intptr_t>(handle), 0);
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return last_error(path);
    if (regular_only && type != FILE_TYPE_DISK) return Error{path + ": " + kNotRegularText};
    LARGE_INTEGER size{};
    if (type == FILE_TYPE_DISK) {
        if (!GetFileSizeEx(handle, &size)) return last_error(path);
        if (size.QuadPart > 0) file.regular_size_ = static_cast<std::uint64_t>(size.QuadPart);
    }
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      regular_size_(other.regular_size_) {}

InputFile::~InputFile() {
    if (handle_ != kNoHandle) CloseHandle(handle_of(handle_));
}

Result<std::size_t> InputFile::read(std::span<std::uint8_t> into) {
    const auto piece = static_cast<DWORD>(std::min(into.size(), kLargestTransfer));
    DWORD got = 0;
    if (!ReadFile(handle_of(handle_), into.data(), piece, &got, nullptr)) {
        const DWORD error = GetLastError();
        // A pipe whose writer has left has ended.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return std::size_t{0};
        return io_error(path_, system_error(error));
    }
    return static_cast<std::size_t>(got);
}

Status InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
    while (!into.empty()) {
        // The offset travels with the call, so that several threads read one handle at once.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        const auto piece = static_cast<DWORD>(std::min(into.size(), kLargestTransfer));
        if (!ReadFile(handle_of(handle_), into.data(), piece, &got, &at)) {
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

// Temporary files not yet moved over their targets, for a console event and the out-of-memory
// exits: the one process-wide state of the unit. A path is copied in when its slot is claimed,
// into memory that only its slot owns, so that a removal needs no memory of its own and a path
// of any length is kept.
constinit PendingNames<wchar_t*, 16> pending_names;

// Called by the system on a thread of its own. Ctrl-C, Ctrl-Break, a closed console and a
// shutdown end the process once the handlers have run, so its unfinished outputs are removed
// first; the process then ends as it would have (the next handler, by default the system's,
// decides). A log-off reaches only services, which outlive another user's session.
BOOL WINAPI remove_on_console_event(DWORD event) {
    if (event != CTRL_LOGOFF_EVENT) remove_unfinished_outputs();
    return FALSE;
}

void remove_on_console_events() {
    [[maybe_unused]] static const bool installed =
        SetConsoleCtrlHandler(remove_on_console_event, TRUE) != 0;
}

// The slot that now names `path`, or -1 when every slot is taken or no memory is left to copy
// the path into: the output is written all the same, only without that cleanup.
int add_pending(const std::wstring& path) {
    remove_on_console_events();
    auto* copy = new (std::nothrow) wchar_t[path.size() + 1];
    if (copy == nullptr) return -1;
    std::copy(path.begin(), path.end(), copy);
    copy[path.size()] = L'\0';
    const int slot = pending_names.add(copy);
    if (slot < 0) delete[] copy;
    return slot;
}

void drop_pending(int slot) {
    // A slot being removed belongs to a process that is ending; it stays taken, its path too.
    if (const std::optional<wchar_t*> path = pending_names.drop(slot)) delete[] path.value();
}

}  // namespace

void remove_unfinished_outputs() noexcept {
    // The file is open for writing, which allows its deletion: the name goes now or when the
    // process's handles close, whichever the file system does.
    pending_names.remove_all([](const wchar_t* path) { DeleteFileW(path); });
}

// The paths are kept as UTF-8 and made UTF-16 for every call: the system's narrow calls would
// read them in the ANSI code page.
struct OutputFile::State {
    std::string path;        // as the caller gave it, for error texts
    std::wstring target;     // the file that is replaced
    std::wstring temporary;  // empty for a direct write
    HANDLE handle = INVALID_HANDLE_VALUE;
    int pending = -1;  // the temporary file's slot for removal at an abrupt end
    bool reader_left = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { discard(); }

    bool open() const { return handle != INVALID_HANDLE_VALUE; }

    void close() noexcept {
        if (open()) CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }

    void discard() noexcept {
        close();
        if (!temporary.empty()) DeleteFileW(temporary.c_str());
        temporary.clear();
        drop_pending(std::exchange(pending, -1));
    }

    // Opens the target itself to be written from its start.
    Status in_place(DWORD disposition) {
        handle = CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!open()) return last_error(path);
        if (disposition == OPEN_ALWAYS && !SetEndOfFile(handle)) {
            const Error error = last_error(path);
            close();
            return error;
        }
        return {};
    }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept = default;

OutputFile::~OutputFile() = default;

Result<OutputFile> OutputFile::create(const std::string& path) {
    OutputFile file(std::make_unique<State>());
    State& out = *file.state_;
    out.path = path;
    const std::wstring wide = to_wide(path);
    switch (device_name(wide)) {
        case DeviceName::Reserved:
            return reserved_error(path);
        case DeviceName::Device:
            out.target = wide;
            if (Status opened = out.in_place(OPEN_EXISTING); !opened) return Error{opened.error()};
            return file;
        case DeviceName::None:
            break;
    }
    out.target = followed(wide);
    const DWORD attributes = attributes_of(out.target);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return io_error(path, std::make_error_code(std::errc::is_a_directory));
        // A read-only file is one its owner asked to keep: the system refuses to replace it,
        // and saying so before anything is written leaves no temporary file behind.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return io_error(path, std::make_error_code(std::errc::permission_denied));
    }

    // The temporary name has a fixed length, so that a target whose name is as long as the
    // system allows can still be replaced.
    const std::wstring prefix = out.target.substr(0, name_start(out.target)) + L".chirpex-";
    std::random_device seed;
    std::mt19937_64 random(seed());
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        wchar_t suffix[17];
        std::swprintf(suffix, 17, L"%016llx", static_cast<unsigned long long>(random()));
        out.temporary = prefix + suffix + L".tmp";
        // Recorded before it exists, so that no moment leaves it unrecorded.
        out.pending = add_pending(out.temporary);
        // Deletable while open, so that a removal at an abrupt end works while it is written.
        out.handle = CreateFileW(out.temporary.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out.open()) return file;
        error = GetLastError();
        out.temporary.clear();
        drop_pending(std::exchange(out.pending, -1));
    }
    // A folder that refuses new names (its permissions, a write-protected medium) still lets
    // a file in it that may be written be written in place. Any other failure (no space, no
    // handles, no memory) is the failure of the write: in place it would cost the old file.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
        if (Status opened = out.in_place(OPEN_ALWAYS); !opened) return Error{opened.error()};
        return file;
    }
    return io_error(path, system_error(error));
}

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
    State& out = *state_;
    if (!out.open())
        return Error{io_error_text(out.path, std::make_error_code(std::errc::bad_file_descriptor))};
    while (!bytes.empty()) {
        const auto piece = static_cast<DWORD>(std::min(bytes.size(), kLargestTransfer));
        DWORD written = 0;
        if (!WriteFile(out.handle, bytes.data(), piece, &written, nullptr)) {
            const DWORD error = GetLastError();
            // Windows and wine report a pipe whose reader left with different errors.
            out.reader_left = (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
                               error == ERROR_PIPE_NOT_CONNECTED) &&
                              GetFileType(out.handle) == FILE_TYPE_PIPE;
            const Error failure =
                io_error(out.path, out.reader_left ? std::make_error_code(std::errc::broken_pipe)
                                                   : system_error(error));
            out.discard();
            return failure;
        }
        bytes = bytes.subspan(written);
    }
    return {};
}

Status OutputFile::commit() {
    State& out = *state_;
    if (!out.open())
        return Error{io_error_text(out.path, std::make_error_code(std::errc::bad_file_descriptor))};
    if (out.temporary.empty()) {
        const HANDLE handle = std::exchange(out.handle, INVALID_HANDLE_VALUE);
        if (!CloseHandle(handle)) return last_error(out.path);
        return {};
    }
    // The bytes reach the disk before the name does, and the move returns only once it is on
    // the disk too, so a crash leaves the old file or the whole new one. A plain rename would
    // refuse an existing target.
    if (!FlushFileBuffers(out.handle) ||
        !CloseHandle(std::exchange(out.handle, INVALID_HANDLE_VALUE))) {
        const Error error = last_error(out.path);
        out.discard();
        return error;
    }
    if (!MoveFileExW(out.temporary.c_str(), out.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const Error error = last_error(out.path);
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
