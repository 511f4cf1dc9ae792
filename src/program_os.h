// SPDX-License-Identifier: GPL-2.0-or-later
// Operating-system services of the program's entry and the window's start, which no codec unit
// needs; each platform has its own implementation file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/result.h"

namespace chirpex {

// Lets the console go before the window opens (Windows); elsewhere the terminal stays.
void release_console();

// Tells the user why the window could not open or ended with a failure, where the console is
// gone by then (Windows: a message box). Elsewhere the window's module shows its own box where a
// display can be reached (gui/platform/native_dialogs.h), and standard error, written anyway,
// says it too.
void show_window_failure(std::string_view text);

// The variable's value as UTF-8, when it is set (an empty value counts as set).
std::optional<std::string> environment_variable(const char* name);

// The running program's own file, as the system knows it (on Linux through /proc/self/exe); the
// system's reason when it cannot say.
Result<std::filesystem::path> own_program_path();

// The address of `symbol` in the module file `module_name`, loaded on first use from beside the
// running program or, in an installed tree, from `kModuleFolder` (module_files.h) under the
// parent of the program's folder;
// the loader's own text when it cannot be had. Only those two places are tried, never the
// library search path, so a tree moved anywhere (a staging root, /opt, ~/.local) still works.
Result<void*> load_beside_program(const std::string& module_name, const char* symbol);

// Lets a write to a closed pipe fail with an error instead of ending the process.
void ignore_broken_pipe_signal();

// The arguments after the program's path, as UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

// Makes the standard streams carry bytes as they are written and read.
void use_binary_standard_streams();

}  // namespace chirpex
