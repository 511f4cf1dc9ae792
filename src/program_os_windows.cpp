#include <windows.h>

#include "program_os.h"

namespace chirpex {

void release_console() {
    FreeConsole();
}

Result<void*> load_beside_program(const std::string& module_name, const char* symbol) {
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return Error{"cannot find the program's own folder"};
    std::wstring path(program, length);
    path.erase(path.find_last_of(L"\\/") + 1);
    path.append(module_name.begin(), module_name.end());
    const HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) return Error{"cannot load " + module_name};
    void* address = reinterpret_cast<void*>(GetProcAddress(module, symbol));
    if (address == nullptr) return Error{module_name + " has no " + symbol};
    return address;
}

// Windows has no SIGPIPE: a write to a closed pipe already fails with an error.
void ignore_broken_pipe_signal() {}

}  // namespace chirpex
