// SPDX-License-Identifier: GPL-2.0-or-later
// Every new thread of the process runs the program's TLS callbacks before its own code, whoever
// started it and through whichever call.
#include <windows.h>

#include <atomic>

#include "thread_starts.h"

namespace {

std::atomic<std::size_t> started{0};

void NTAPI note_thread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) started.fetch_add(1);
}

}  // namespace

// The loader calls the callbacks listed between the runtime's .CRT$XLA and .CRT$XLZ.
extern "C" [[gnu::section(".CRT$XLF"), gnu::used]] const PIMAGE_TLS_CALLBACK chirpex_note_thread =
    note_thread;

namespace chirpex::testing {

std::size_t threads_started() {
    return started.load();
}

}  // namespace chirpex::testing
