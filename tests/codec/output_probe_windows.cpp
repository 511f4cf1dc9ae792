// SPDX-License-Identifier: GPL-2.0-or-later
// A write that is ended from outside, for the Windows file layer's tests: begins replacing the
// file named by its argument, says so with one byte on standard output, then waits for one
// byte on standard input. With "exhaust" before the path it then runs out of memory in the
// transform library's allocator, as a large encoding can; otherwise it waits until a console
// event ends it. Ends with status 5 when the write cannot begin, 6 when nothing ended it.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "codec/file_io.h"
#include "codec/wide_text.h"

extern "C" void* fftw_kernel_malloc(std::size_t size);

int wmain(int argc, wchar_t** argv) {
    const bool exhaust = argc == 3 && std::wstring(argv[1]) == L"exhaust";
    if (argc != 2 && !exhaust) return 2;
    // A process started in a group of its own ignores Ctrl-C until it asks for it; a program
    // started from a console takes it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    const std::string path = chirpex::from_wide(argv[argc - 1]);
    chirpex::Result<chirpex::OutputFile> out = chirpex::OutputFile::create(path);
    static constexpr std::uint8_t kHalf[] = {'h', 'a', 'l', 'f'};
    if (!out.ok() || !out->write(kHalf).ok()) return 5;
    DWORD moved = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "r", 1, &moved, nullptr);
    char byte = 0;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &moved, nullptr);
    if (exhaust) fftw_kernel_malloc(SIZE_MAX / 2);
    Sleep(10000);
    return 6;
}
