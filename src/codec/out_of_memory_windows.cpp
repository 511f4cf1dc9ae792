// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "file_io.h"
#include "out_of_memory.h"

namespace {

// The system's own thread slot: reading it never allocates, where the compiler's thread_local
// would allocate at a thread's first use, which may be on the way out of memory. The window is
// linked into the program here, so this is the only copy of the mode. Kept one above the slot,
// so that 0 means none: no slot was left, or this file's initialisers have not run yet.
const DWORD kModeSlotAbove = TlsAlloc() + 1;

}  // namespace

namespace chirpex {

bool out_of_memory_thrown_here() noexcept {
    return kModeSlotAbove != 0 && TlsGetValue(kModeSlotAbove - 1) != nullptr;
}

void set_out_of_memory_thrown_here(bool thrown) noexcept {
    if (kModeSlotAbove == 0) return;
    TlsSetValue(kModeSlotAbove - 1, thrown ? reinterpret_cast<void*>(std::uintptr_t{1}) : nullptr);
}

void end_out_of_memory() noexcept {
    constexpr std::string_view text = "error: out of memory\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
    remove_unfinished_outputs();
    std::_Exit(1);
}

}  // namespace chirpex
