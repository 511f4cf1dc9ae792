// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "file_io.h"
#include "large_memory.h"

namespace {

// Each block starts with its length, which the free needs: the planner's big tables are mapped
// on their own (large_memory.h), small blocks come from the heap. The header keeps the data at
// the alignment of the library's widest vectors.
constexpr std::size_t kHeaderBytes = 64;

[[noreturn]] void out_of_memory() {
    constexpr std::string_view text = "error: out of memory\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    chirpex::remove_unfinished_outputs();
    std::_Exit(1);
}

}  // namespace

// The library asserts, and so aborts, when its allocator finds no memory, while planning and
// while running some transforms on the workers; it cannot take the failure back. Its allocator
// and its free are functions that it calls by name through the dynamic linker, so these
// definitions replace them and end the program the way exhausted memory is reported
// everywhere else. The planner's twiddle tables for a long frame take a few MiB, written once
// while the main thread plans: on huge pages that is a handful of faults instead of hundreds.
extern "C" void* fftw_kernel_malloc(std::size_t size) {
    if (size > SIZE_MAX - kHeaderBytes) out_of_memory();
    const std::size_t bytes = size + kHeaderBytes;
    void* block = nullptr;
    try {
        block = chirpex::allocate_large(bytes);
    } catch (const std::bad_alloc&) {
        out_of_memory();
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
