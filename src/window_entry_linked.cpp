// SPDX-License-Identifier: GPL-2.0-or-later
// The window linked into the program.
#include "gui/window.h"

namespace chirpex {

Result<WindowEntry> window_entry() {
    return WindowEntry{[](Status* result) { *result = run_window(); }};
}

}  // namespace chirpex
