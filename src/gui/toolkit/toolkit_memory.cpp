// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/toolkit_memory.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>

#include "codec/file_io.h"

namespace chirpex::ui {

namespace {

void* allocate(std::size_t size, void* /*user_data*/) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        // An unbuffered stream: the text needs no memory of its own.
        std::fputs("error: out of memory\n", stderr);
        remove_unfinished_outputs();
        std::_Exit(1);
    }
    return block;
}

void release(void* block, void* /*user_data*/) {
    std::free(block);
}

}  // namespace

void use_toolkit_allocator() {
    ImGui::SetAllocatorFunctions(allocate, release);
}

}  // namespace chirpex::ui
