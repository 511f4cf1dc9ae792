// SPDX-License-Identifier: GPL-2.0-or-later
#include <malloc.h>
#include <windows.h>

#include <cstdint>

#include "large_memory.h"

namespace chirpex {

namespace {

constexpr std::size_t kSmallAlignment = 64;

}  // namespace

// Large pages need a privilege that ordinary users lack, so a large block is plain committed
// memory: zero, page-aligned (more than the 64 the callers need) and faulted 4 KiB at a time by
// whoever writes it first. The C runtime has no aligned_alloc, but an aligned heap of its own.
void* allocate_large(std::size_t bytes) {
    if (bytes < kLargeBlockBytes) {
        void* block = _aligned_malloc(bytes == 0 ? kSmallAlignment : bytes, kSmallAlignment);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void release_large(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes < kLargeBlockBytes) {
        _aligned_free(block);
        return;
    }
    VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace chirpex
