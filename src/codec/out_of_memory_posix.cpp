// SPDX-License-Identifier: GPL-2.0-or-later
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "file_io.h"
#include "out_of_memory.h"

// The mode of the first copy of this file in the process. The program and its window module
// each link one, but the libraries call the allocators of the program's copy (the dynamic
// linker binds them to the first definition), so the module's job threads must set the
// program's mode: the program exports this accessor and every copy uses the one found first.
// In a program that does not export it, each copy is the only one that the libraries reach.
extern "C" [[gnu::visibility("default")]] bool* chirpex_out_of_memory_thrown() noexcept {
    static thread_local bool thrown = false;
    return &thrown;
}

namespace {

using ModeAccess = bool* (*)() noexcept;

// Looked up while the copy loads, when memory is there: the lookup itself may allocate.
ModeAccess find_mode_access() {
    void* found = ::dlsym(RTLD_DEFAULT, "chirpex_out_of_memory_thrown");
    return found != nullptr ? reinterpret_cast<ModeAccess>(found) : &chirpex_out_of_memory_thrown;
}

const ModeAccess kModeAccess = find_mode_access();

}  // namespace

namespace chirpex {

namespace {

// Before this copy's initialisers have run, only its own mode exists.
bool& mode() noexcept {
    return kModeAccess != nullptr ? *kModeAccess() : *chirpex_out_of_memory_thrown();
}

}  // namespace

bool out_of_memory_thrown_here() noexcept {
    return mode();
}

void set_out_of_memory_thrown_here(bool thrown) noexcept {
    mode() = thrown;
}

void end_out_of_memory() noexcept {
    constexpr std::string_view text = "error: out of memory\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    remove_unfinished_outputs();
    std::_Exit(1);
}

}  // namespace chirpex
