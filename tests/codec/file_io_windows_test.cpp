// SPDX-License-Identifier: GPL-2.0-or-later
// The file layer on Windows: paths as the system spells them, Unicode names, devices, and the
// replacement that leaves either the old file or the whole new one.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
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

}  // namespace
}  // namespace chirpex
