// SPDX-License-Identifier: GPL-2.0-or-later
// windows.h first: shellapi.h builds on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "codec/wide_text.h"
#include "program_os.h"

namespace chirpex {

void release_console() {
    FreeConsole();
}

// Started from Explorer, nobody reads standard error after the console went.
void show_window_failure(std::string_view text) {
    MessageBoxW(nullptr, to_wide(text).c_str(), L"Chirpex",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// getenv gives the ANSI code page, which loses every character outside it (a user folder named
// in another script), and the C runtime's copies of the environment drop empty values: the
// process's own UTF-16 environment block keeps both.
std::optional<std::string> environment_variable(const char* name) {
    const std::wstring wide_name = to_wide(name);
    std::wstring value;
    for (;;) {
        // An empty value gives a length of 0 too, but no error.
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(wide_name.c_str(), value.empty() ? nullptr : value.data(),
                                    static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return from_wide(value);
        }
        value.assign(length, L'\0');  // the room it needs, its end included
    }
}

Result<std::filesystem::path> own_program_path() {
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) return Error{"the system gives no path"};
        // A path that fills the room may have been cut short: try again with more.
        if (length < program.size()) {
            program.resize(length);
            return std::filesystem::path(program);
        }
        program.resize(program.size() * 2);
    }
}

Result<void*> load_beside_program(const std::string& module_name, const char* symbol) {
    const Result<std::filesystem::path> program = own_program_path();
    if (!program) return Error{"cannot find the program's own folder"};
    const std::filesystem::path path = program->parent_path() / to_wide(module_name);
    const HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) return Error{"cannot load " + module_name};
    void* address = reinterpret_cast<void*>(GetProcAddress(module, symbol));
    if (address == nullptr) return Error{module_name + " has no " + symbol};
    return address;
}

// Windows has no SIGPIPE: a write to a closed pipe already fails with an error.
void ignore_broken_pipe_signal() {}

// main's argv is in the ANSI code page, which loses every character outside it: the command
// line is read again as the UTF-16 that the system keeps and split by the system's own rules.
std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(from_wide(wide[i]));
    LocalFree(wide);
    return args;
}

// The C runtime opens its streams in text mode, which would turn every line feed written into
// a carriage return and a line feed, and end reading at a 0x1A byte.
void use_binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace chirpex
