// SPDX-License-Identifier: GPL-2.0-or-later
// The entry of the window module: everything else in it stays hidden from the program.
#include "gui/platform/native_dialogs.h"
#include "gui/window.h"

extern "C" [[gnu::visibility("default")]] void chirpex_run_window(chirpex::Status* result) {
    static_assert(std::is_same_v<decltype(&chirpex_run_window), chirpex::WindowEntry>);
    *result = chirpex::run_window();
    // Standard error, where the program says why as well, is seen by nobody when the window was
    // started from the desktop's menu.
    if (!*result) chirpex::native_failure_box("Chirpex", result->error());
}
