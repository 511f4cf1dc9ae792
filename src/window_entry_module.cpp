// SPDX-License-Identifier: GPL-2.0-or-later
// The window from its module beside the program.
#include "gui/window.h"
#include "module_files.h"
#include "program_os.h"

namespace chirpex {

Result<WindowEntry> window_entry() {
    const Result<void*> entry = load_beside_program(kWindowModule, kWindowEntry);
    if (!entry) return Error{entry.error()};
    return reinterpret_cast<WindowEntry>(*entry);
}

}  // namespace chirpex
