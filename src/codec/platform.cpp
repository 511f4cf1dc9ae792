#include "platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>
#endif

namespace chirpex {

unsigned processor_count() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
#else
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 0u;
#endif
}

void release_console() {
#ifdef _WIN32
    FreeConsole();
#endif
}

Result<void*> load_beside_program(const std::string& module_name, const char* symbol) {
#ifdef _WIN32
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
#else
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Error{"cannot find the program's own folder: " + error.message()};
    const std::string path = (program.parent_path() / module_name).string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return Error{dlerror()};
    void* address = dlsym(module, symbol);
    if (address == nullptr) return Error{dlerror()};
    return address;
#endif
}

void ignore_broken_pipe_signal() {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace chirpex
