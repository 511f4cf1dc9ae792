// SPDX-License-Identifier: GPL-2.0-or-later
// The file layer on Windows: paths as the system spells them, Unicode names, devices, and the
// replacement that leaves either the old file or the whole new one.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codec/file_io.h"
#include "codec/wide_text.h"

namespace chirpex {
namespace {

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The folder's entries as the system lists them: an oracle that shares no code with the layer.
std::set<std::wstring> entries(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string contents(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(absent)";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// The system's own words for one of its errors, as the layer is to report them: one line, no
// final full stop.
std::string system_words(DWORD error) {
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, 512, nullptr);
    while (length > 0 && (std::iswspace(text[length - 1]) || text[length - 1] == L'.')) --length;
    return from_wide(std::wstring_view(text, length));
}

bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The output probe beside this test program, started in a process group of its own with a
// pipe each way; its standard error goes nowhere.
struct Probe {
    PROCESS_INFORMATION process{};
    HANDLE to = INVALID_HANDLE_VALUE;
    HANDLE from = INVALID_HANDLE_VALUE;

    bool start(const std::wstring& arguments) {
        wchar_t self[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring program(self, length);
        program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"output_probe.exe";
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE child_in = INVALID_HANDLE_VALUE;
        HANDLE child_out = INVALID_HANDLE_VALUE;
        if (!CreatePipe(&child_in, &to, &inherited, 0) ||
            !CreatePipe(&from, &child_out, &inherited, 0))
            return false;
        SetHandleInformation(to, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(from, HANDLE_FLAG_INHERIT, 0);
        const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherited,
                                           OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_in;
        startup.hStdOutput = child_out;
        startup.hStdError = nowhere;
        std::wstring line = L"\"" + program + L"\" " + arguments;
        const bool started =
            CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                           CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process);
        CloseHandle(child_in);
        CloseHandle(child_out);
        CloseHandle(nowhere);
        return started;
    }
    // Whether the probe has begun its write.
    bool ready() const {
        char byte = 0;
        DWORD got = 0;
        return ReadFile(from, &byte, 1, &got, nullptr) && got == 1 && byte == 'r';
    }
    void go() const {
        DWORD put = 0;
        WriteFile(to, "g", 1, &put, nullptr);
    }
    // The probe's exit status once it has ended, or -1 when it runs on.
    long long ended() {
        DWORD status = 0;
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process.hProcess, &status)) {
            TerminateProcess(process.hProcess, 99);
            return -1;
        }
        return status;
    }
    ~Probe() {
        for (HANDLE handle : {to, from, process.hProcess, process.hThread})
            if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    }
};

class FileIoWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        folder_ = std::wstring(temp) + L"chirpex-io-" + std::to_wstring(GetCurrentProcessId()) +
                  L"-" + std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    }
    void TearDown() override {
        for (const std::wstring& name : entries(folder_)) {
            const std::wstring path = folder_ + L"\\" + name;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
        }
        RemoveDirectoryW(folder_.c_str());
    }
    std::wstring wide(const std::wstring& name) const { return folder_ + L"\\" + name; }
    std::string utf8(const std::wstring& name) const { return from_wide(wide(name)); }

    std::wstring folder_;
};

TEST_F(FileIoWindows, NamesRoundTripInEveryPathSpelling) {
    struct Case {
        const char* label;
        std::wstring name;     // as the system must list it
        bool forward_slashes;  // the path as the user might type it
    };
    const std::vector<Case> cases = {
        {"ASCII, backslashes", L"plain.wav", false},
        {"accent and arrow, backslashes", L"\u00e9\u2192.wav", false},
        {"accent and arrow, forward slashes", L"\u00e9\u2192.wav", true},
        {"CJK and a character beyond the BMP", L"\u65e5\u672c\U0001F3B5.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = utf8(c.name);
        // The temporary folder starts with a drive letter: an absolute path as Windows has it.
        ASSERT_EQ(path[1], ':');
        if (c.forward_slashes) std::replace(path.begin(), path.end(), '\\', '/');
        const std::string bytes = std::string("RIFF\n\r\n\x1a") + c.label;
        ASSERT_TRUE(write_whole_file(path, as_bytes(bytes)).ok());
        EXPECT_EQ(entries(folder_), std::set<std::wstring>{c.name});
        // Binary: no line feed became a carriage return and line feed, 0x1A ended nothing.
        EXPECT_EQ(contents(wide(c.name)), bytes);
        const Result<ByteList> read = read_whole_file(path);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
        DeleteFileW(wide(c.name).c_str());
    }
}

TEST_F(FileIoWindows, ReplacingLeavesTheOldFileOrTheWholeNewOne) {
    const std::wstring target = L"t\u00e9.wav";
    const std::string path = utf8(target);
    ASSERT_TRUE(write_whole_file(path, as_bytes("old")).ok());

    {  // Dropped before its commit: the old file stays and no temporary file is left.
        Result<OutputFile> file = OutputFile::create(path);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file->write(as_bytes("half")).ok());
    }
    EXPECT_EQ(contents(wide(target)), "old");
    EXPECT_EQ(entries(folder_), std::set<std::wstring>{target});

    // An existing file is replaced, which a plain rename refuses.
    ASSERT_TRUE(write_whole_file(path, as_bytes("new and longer")).ok());
    EXPECT_EQ(contents(wide(target)), "new and longer");
    EXPECT_EQ(entries(folder_), std::set<std::wstring>{target});
}

TEST_F(FileIoWindows, TargetsThatCannotBeReplacedKeepWhatTheyHeld) {
    ASSERT_TRUE(write_whole_file(utf8(L"kept.wav"), as_bytes("precious")).ok());
    ASSERT_TRUE(SetFileAttributesW(wide(L"kept.wav").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryW(wide(L"folder").c_str(), nullptr));
    struct Case {
        std::wstring name;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {L"kept.wav", "Permission denied"},
        {L"folder", "Is a directory"},
        {L"missing\\a.wav", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const std::string path = utf8(c.name);
        SCOPED_TRACE(path);
        const Status written = write_whole_file(path, as_bytes("replacement"));
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), path + ": " + c.reason);
    }
    EXPECT_EQ(contents(wide(L"kept.wav")), "precious");
    EXPECT_EQ(entries(folder_), (std::set<std::wstring>{L"folder", L"kept.wav"}));
}

TEST_F(FileIoWindows, ReadingNamesWhatWentWrong) {
    ASSERT_TRUE(CreateDirectoryW(wide(L"folder").c_str(), nullptr));
    for (const auto& [name, reason] : std::vector<std::pair<std::wstring, std::string>>{
             {L"folder", "Is a directory"}, {L"absent.wav", "No such file or directory"}}) {
        const std::string path = utf8(name);
        const Result<ByteList> read = read_whole_file(path);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), path + ": " + reason);
    }
}

TEST_F(FileIoWindows, DevicesAreWrittenDirectly) {
    // A device name is a device in every folder; writing it must neither fail nor leave a file
    // or a temporary file of that name behind.
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
    for (const char* device : {"NUL", "nul", "\\\\.\\NUL", "sub/../NUL"}) {
        SCOPED_TRACE(device);
        const Status written = write_whole_file(device, as_bytes("into nothing"));
        EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error());
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    SetCurrentDirectoryW(temp);
    EXPECT_EQ(entries(folder_), std::set<std::wstring>{});
}

// However a write is ended before its commit (Ctrl-C, Ctrl-Break, memory that runs out), the
// folder holds the old file and nothing else, also where the temporary file's path is longer
// than the system's old limit of 260 characters. Each system sends what it can to one process
// group: Windows Ctrl-Break only (its Ctrl-C goes to whole consoles), wine Ctrl-C only, which
// ends a process there with status 0. Closing the console cannot be done from here.
TEST_F(FileIoWindows, AnEndedWriteLeavesNothingBehind) {
    constexpr DWORD kExhausted = 0xffff;
    const bool wine = under_wine();
    const struct {
        const char* what;
        DWORD event;  // kExhausted: the writer runs out of memory itself
        DWORD status;
    } cases[] = {
        {"Ctrl-C", CTRL_C_EVENT, wine ? 0 : STATUS_CONTROL_C_EXIT},
        {"Ctrl-Break", CTRL_BREAK_EVENT, STATUS_CONTROL_C_EXIT},
        {"out of memory", kExhausted, 1},
    };
    const std::wstring deep = folder_ + L"\\" + std::wstring(200, L'd');
    const std::wstring deeper = deep + L"\\" + std::wstring(200, L'e');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(deeper.c_str(), nullptr));
    ASSERT_GT(deeper.size(), 400u);
    // The events reach the processes of a console, which this test and its probes must share:
    // one of its own when it was started without a console window (under wine, whose console
    // for a program with redirected output takes no events).
    if (GetConsoleWindow() == nullptr) {
        FreeConsole();
        ASSERT_TRUE(AllocConsole());
    }
    for (const std::wstring& folder : {folder_, deeper}) {
        const std::wstring target = folder + L"\\t\u00e9.wav";
        const std::set<std::wstring> only_target =
            folder == deeper
                ? std::set<std::wstring>{L"t\u00e9.wav"}
                : std::set<std::wstring>{L"t\u00e9.wav", deep.substr(folder_.size() + 1)};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (folder == deeper ? ", long path" : ""));
            if (c.event == CTRL_C_EVENT && !wine) continue;
            ASSERT_TRUE(write_whole_file(from_wide(target), as_bytes("old contents")).ok());
            Probe probe;
            ASSERT_TRUE(
                probe.start((c.event == kExhausted ? L"exhaust \"" : L"\"") + target + L"\""));
            ASSERT_TRUE(probe.ready());
            // The temporary file is there while the write goes on.
            EXPECT_EQ(entries(folder).size(), only_target.size() + 1);
            if (c.event == kExhausted) {
                probe.go();
            } else if (!GenerateConsoleCtrlEvent(c.event, probe.process.dwProcessId)) {
                ASSERT_TRUE(wine && c.event == CTRL_BREAK_EVENT) << GetLastError();
                TerminateProcess(probe.process.hProcess, 99);
                WaitForSingleObject(probe.process.hProcess, INFINITE);
                for (const std::wstring& name : entries(folder))
                    if (name.starts_with(L".chirpex-"))
                        DeleteFileW((folder + L"\\" + name).c_str());
                continue;
            }
            EXPECT_EQ(probe.ended(), c.status);
            EXPECT_EQ(contents(target), "old contents");
            EXPECT_EQ(entries(folder), only_target);
        }
        DeleteFileW(target.c_str());
    }
    RemoveDirectoryW(deeper.c_str());
    RemoveDirectoryW(deep.c_str());
}

// Whether a new file can be made in the folder now.
bool takes_new_files(const std::wstring& folder) {
    const HANDLE trial = CreateFileW((folder + L"\\trial").c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (trial == INVALID_HANDLE_VALUE) return false;
    CloseHandle(trial);
    return true;
}

// Whether the condition comes true within a few seconds: a Unix program started from wine may
// still be running when wine says it has ended.
bool settles(const std::function<bool()>& condition) {
    for (int tries = 0; tries < 100; ++tries) {
        if (condition()) return true;
        Sleep(50);
    }
    return false;
}

// Under wine, runs a program of the Unix system beneath it, which sees the folder by its Unix
// path: a test can so shut a folder as no Windows call can under wine. False when it cannot.
bool run_unix(const wchar_t* program, const std::wstring& arguments, const std::wstring& folder) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Through a function type of no arguments, which any function pointer may be cast to.
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return false;
    char* path = unix_name(folder.c_str());
    if (path == nullptr) return false;
    std::wstring line = std::wstring(L"Z:\\usr\\bin\\") + program;
    line = line + L" " + arguments + L" " + to_wide(path);
    HeapFree(GetProcessHeap(), 0, path);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW((std::wstring(L"Z:\\usr\\bin\\") + program).c_str(), line.data(), nullptr,
                        nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

// Where no new file can be made beside the target, the write fails with the system's reason
// and keeps the old file, except where the folder refuses new names by its permissions: a
// file there that may be written is written in place. On Windows the folder is shut by its
// access list; wine enforces none, so there the Unix system beneath shuts it (an immutable
// folder, a file system without a free inode), which needs root.
TEST_F(FileIoWindows, ANewFileThatCannotBeMadeFailsTheWriteUnlessTheFolderRefusesIt) {
    const std::string old_contents = "old contents";
    const auto make_target = [&](const std::wstring& folder) {
        return write_whole_file(from_wide(folder + L"\\kept.wav"), as_bytes(old_contents)).ok();
    };
    // The folder's access list before it was shut, to be put back.
    PACL old_list = nullptr;
    PSECURITY_DESCRIPTOR old_descriptor = nullptr;
    const auto refuse_by_access_list = [&](const std::wstring& folder) {
        if (!make_target(folder) ||
            GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &old_list, nullptr,
                                  &old_descriptor) != ERROR_SUCCESS)
            return;
        wchar_t everyone[] = L"EVERYONE";
        EXPLICIT_ACCESSW refusal{};
        refusal.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
        refusal.grfAccessMode = DENY_ACCESS;
        refusal.grfInheritance = NO_INHERITANCE;
        refusal.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
        refusal.Trustee.ptstrName = everyone;
        PACL new_list = nullptr;
        if (SetEntriesInAclW(1, &refusal, old_list, &new_list) != ERROR_SUCCESS) return;
        SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, new_list, nullptr);
        LocalFree(new_list);
    };
    const auto open_access_list = [&](const std::wstring& folder) {
        if (old_descriptor == nullptr) return;
        SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, old_list, nullptr);
        LocalFree(std::exchange(old_descriptor, nullptr));
    };
    const auto refusing = [](const std::wstring& folder) {
        return [folder] { return !takes_new_files(folder); };
    };
    const auto taking = [](const std::wstring& folder) {
        return [folder] { return takes_new_files(folder); };
    };
    // A file that the mount hides while it is there.
    const auto marker = [](const std::wstring& folder) { return folder + L"\\under"; };
    const auto marked = [&](const std::wstring& folder, bool shown) {
        return [&marker, folder, shown] {
            return (GetFileAttributesW(marker(folder).c_str()) != INVALID_FILE_ATTRIBUTES) == shown;
        };
    };
    const struct {
        const char* what;
        std::function<bool(const std::wstring&)> shut;  // true: kept.wav holds old_contents
        std::function<void(const std::wstring&)> open;  // in a folder that cannot be shut too
        std::string reason;                             // empty: written in place
    } cases[] = {
        {"access list refuses new files",
         [&](const std::wstring& folder) {
             refuse_by_access_list(folder);
             return !takes_new_files(folder);
         },
         open_access_list, ""},
        {"immutable folder",
         [&](const std::wstring& folder) {
             return make_target(folder) && under_wine() && run_unix(L"chattr", L"+i", folder) &&
                    settles(refusing(folder));
         },
         [&](const std::wstring& folder) {
             if (!takes_new_files(folder) && run_unix(L"chattr", L"-i", folder))
                 settles(taking(folder));
         },
         ""},
        {"no free inode",
         [&](const std::wstring& folder) {
             if (!under_wine() || !write_whole_file(from_wide(marker(folder)), {}).ok() ||
                 !run_unix(L"mount", L"-t tmpfs -o size=1m,nr_inodes=2 tmpfs", folder) ||
                 !settles(marked(folder, false)))
                 return false;
             return make_target(folder) && !takes_new_files(folder);
         },
         [&](const std::wstring& folder) {
             if (!marked(folder, false)()) return;
             DeleteFileW((folder + L"\\kept.wav").c_str());
             if (run_unix(L"umount", L"", folder)) settles(marked(folder, true));
         },
         ": No space left on device"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring folder = wide(L"shut");
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring target = folder + L"\\kept.wav";
        const bool shut = c.shut(folder) && contents(target) == old_contents;
        std::string error = "(not tried)";
        if (shut) {
            const Status written = write_whole_file(from_wide(target), as_bytes("new"));
            error = written.ok() ? "" : written.error();
        }
        const std::string after = contents(target);
        std::set<std::wstring> left = entries(folder);
        c.open(folder);
        DeleteFileW(target.c_str());
        DeleteFileW(marker(folder).c_str());
        ASSERT_TRUE(RemoveDirectoryW(folder.c_str())) << from_wide(folder);
        if (!shut) continue;  // not here: see the test's note
        ++tried;
        if (c.reason.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(after, "new");
        } else {
            EXPECT_EQ(error, from_wide(target) + c.reason);
            EXPECT_EQ(after, old_contents);
        }
        EXPECT_EQ(left, std::set<std::wstring>{L"kept.wav"});
    }
    if (tried == 0) GTEST_SKIP() << "no folder could be shut here";
}

// Names that the system keeps for devices, in any case and with any extension, are refused
// for reading and writing rather than handed to a device; their look-alikes are files.
TEST_F(FileIoWindows, NamesKeptForDevicesAreRefused) {
    const struct {
        std::wstring name;
        bool reserved;
    } cases[] = {
        {L"nul.wav", true},    {L"NUL.tar.gz", true}, {L"aux.wav", true},
        {L"CON", true},        {L"con.txt", true},    {L"Prn", true},
        {L"com1", true},       {L"LPT9.wav", true},   {L"com\u00b2.wav", true},
        {L"nul .wav", true},   {L"nul_.wav", false},  {L"console.wav", false},
        {L"com10.wav", false}, {L"lpt.wav", false},   {L"auxiliary.wav", false},
    };
    for (const auto& c : cases) {
        const std::string path = utf8(c.name);
        SCOPED_TRACE(path);
        const Status written = write_whole_file(path, as_bytes("new"));
        const Result<ByteList> read = read_whole_file(path);
        if (c.reserved) {
            const std::string refusal = path + ": reserved for a device on Windows";
            EXPECT_EQ(written.ok() ? "" : written.error(), refusal);
            EXPECT_EQ(read.ok() ? "" : read.error(), refusal);
            EXPECT_EQ(entries(folder_), std::set<std::wstring>{});
        } else {
            EXPECT_TRUE(written.ok()) << written.error();
            EXPECT_TRUE(read.ok());
            EXPECT_EQ(entries(folder_), std::set<std::wstring>{c.name});
            DeleteFileW(wide(c.name).c_str());
        }
    }
}

// An error of the system's that no POSIX error means is reported in the system's own words,
// not as the nearest POSIX text.
TEST_F(FileIoWindows, SystemErrorsAreInTheSystemsOwnWords) {
    const std::wstring name = L"what?.wav";
    const HANDLE trial = CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_EQ(trial, INVALID_HANDLE_VALUE);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    const std::string path = utf8(name);
    const std::string expected = path + ": " + system_words(ERROR_INVALID_NAME);
    ASSERT_NE(expected, path + ": No such file or directory");
    const Status written = write_whole_file(path, as_bytes("new"));
    EXPECT_EQ(written.ok() ? "" : written.error(), expected);
    const Result<ByteList> read = read_whole_file(path);
    EXPECT_EQ(read.ok() ? "" : read.error(), expected);
    EXPECT_EQ(entries(folder_), std::set<std::wstring>{});
}

}  // namespace
}  // namespace chirpex
