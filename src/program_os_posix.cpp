// SPDX-License-Identifier: GPL-2.0-or-later
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "module_files.h"
#include "program_os.h"

namespace chirpex {

void release_console() {}

void show_window_failure(std::string_view /*text*/) {}

// The environment is bytes already, taken as the user's locale gave them.
std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Result<void*> load_beside_program(const std::string& module_name, const char* symbol) {
    const Result<std::filesystem::path> program = own_program_path();
    if (!program) return Error{"cannot find the program's own folder: " + program.error()};
    const std::filesystem::path folder = program->parent_path();
    std::error_code error;
    // The build tree keeps the module beside the program; an installed tree keeps it with the
    // program's other private files. A path with a slash is never looked up on the search path.
    std::filesystem::path path = folder / module_name;
    if (!std::filesystem::exists(path, error)) {
        path = (folder / ".." / kModuleFolder / module_name).lexically_normal();
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return Error{dlerror()};
    void* address = dlsym(module, symbol);
    if (address == nullptr) return Error{dlerror()};
    return address;
}

void ignore_broken_pipe_signal() {
    std::signal(SIGPIPE, SIG_IGN);
}

// The arguments are bytes already, taken as the user's locale gave them.
std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void use_binary_standard_streams() {}

}  // namespace chirpex
