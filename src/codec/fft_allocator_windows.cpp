// SPDX-License-Identifier: GPL-2.0-or-later
#include <malloc.h>

#include "out_of_memory.h"

// The library asserts, and so aborts, when its allocator finds no memory; this one ends the
// program the way exhausted memory is reported everywhere else, or throws past the library
// (out_of_memory.h). The library is linked
// statically here, and its allocator and its free sit in one object file: defining only the
// allocator would pull that object in for the free and define the allocator twice, so both are
// defined, over the C runtime's aligned heap (the library's widest vectors want 32; 64 is a
// cache line).
extern "C" void* fftw_kernel_malloc(std::size_t size) {
    void* block = _aligned_malloc(size == 0 ? 1 : size, 64);
    if (block == nullptr) chirpex::library_out_of_memory();
    return block;
}

extern "C" void fftw_kernel_free(void* block) {
    _aligned_free(block);
}
