// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#include <cstring>
#include <new>

#include "large_memory.h"
#include "out_of_memory.h"

namespace {

// Each block starts with its length, which the free needs: the planner's big tables are mapped
// on their own (large_memory.h), small blocks come from the heap. The header keeps the data at
// the alignment of the library's widest vectors.
constexpr std::size_t kHeaderBytes = 64;

}  // namespace

// The library asserts, and so aborts, when its allocator finds no memory, while planning and
// while running some transforms on the workers; it cannot take the failure back. Its allocator
// and its free are functions that it calls by name through the dynamic linker, so these
// definitions replace them and either end the program the way exhausted memory is reported
// everywhere else or throw past the library (out_of_memory.h). The planner's twiddle tables for a
// long frame take a few MiB, written once while the main thread plans: on huge pages that is a
// handful of faults instead of hundreds.
extern "C" void* fftw_kernel_malloc(std::size_t size) {
    if (size > SIZE_MAX - kHeaderBytes) chirpex::library_out_of_memory();
    const std::size_t bytes = size + kHeaderBytes;
    void* block = nullptr;
    try {
        block = chirpex::allocate_large(bytes);
    } catch (const std::bad_alloc&) {
        chirpex::library_out_of_memory();
    }
    std::memcpy(block, &bytes, sizeof bytes);
    return static_cast<unsigned char*>(block) + kHeaderBytes;
}

extern "C" void fftw_kernel_free(void* data) {
    if (data == nullptr) return;
    void* block = static_cast<unsigned char*>(data) - kHeaderBytes;
    std::size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    chirpex::release_large(block, bytes);
}
