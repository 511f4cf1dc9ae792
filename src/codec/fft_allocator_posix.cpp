// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "file_io.h"

// The library asserts, and so aborts, when its allocator finds no memory, while planning and
// while running some transforms on the workers; it cannot take the failure back. Its allocator
// is a function that it calls by name through the dynamic linker, so this definition replaces
// it and ends the program the way exhausted memory is reported everywhere else. The blocks
// stay the C allocator's, which the library's own free takes. The alignment is that of its
// widest vectors.
extern "C" void* fftw_kernel_malloc(std::size_t size) {
    void* block = nullptr;
    if (posix_memalign(&block, 64, size == 0 ? 1 : size) != 0) {
        constexpr std::string_view text = "error: out of memory\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        chirpex::remove_unfinished_outputs();
        std::_Exit(1);
    }
    return block;
}
