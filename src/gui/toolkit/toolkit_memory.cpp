// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/toolkit_memory.h"

#include <imgui.h>

#include <cstdlib>

#include "codec/out_of_memory.h"

namespace chirpex::ui {

namespace {

void* allocate(std::size_t size, void* /*user_data*/) {
    void* block = std::malloc(size == 0 ? 1 : size);
    // The toolkit is no library that a throw may pass: it always ends the program.
    if (block == nullptr) end_out_of_memory();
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
