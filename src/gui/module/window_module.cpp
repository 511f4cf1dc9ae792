// SPDX-License-Identifier: GPL-2.0-or-later
// The entry of the window module: everything else in it stays hidden from the program.
#include "gui/window.h"

extern "C" [[gnu::visibility("default")]] void chirpex_run_window(chirpex::Status* result) {
    static_assert(std::is_same_v<decltype(&chirpex_run_window), chirpex::WindowEntry>);
    *result = chirpex::run_window();
}
