// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop window, the program's front end when it is started without arguments.
#pragma once

#include "codec/result.h"

namespace chirpex {

Status run_window();

// On Linux the window lives in a module of its own beside the program, loaded only when the
// window opens, so that the command line does not load the window's libraries at every start.
// On Windows it is linked into the program: static libraries load nothing at start, and one
// file with one C++ runtime is what ships. The entry fills in run_window's result.
inline constexpr const char* kWindowEntry = "chirpex_run_window";
using WindowEntry = void (*)(Status* result);

// The window's entry, from the module or linked in; the loader's text when it cannot be had.
Result<WindowEntry> window_entry();

}  // namespace chirpex
