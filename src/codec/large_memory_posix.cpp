// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "large_memory.h"

namespace chirpex {

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kSmallAlignment = 64;

std::size_t mapped_length(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

void* allocate_large(std::size_t bytes) {
    if (bytes < kLargeBlockBytes) {
        const std::size_t rounded =
            (bytes + kSmallAlignment - 1) / kSmallAlignment * kSmallAlignment;
        void* block = std::aligned_alloc(kSmallAlignment, rounded == 0 ? kSmallAlignment : rounded);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    if (bytes > SIZE_MAX - 2 * kHugePageBytes) throw std::bad_alloc();
    const std::size_t length = mapped_length(bytes);
    // One huge page more than needed, so that the block can start on a huge-page boundary;
    // the ends beyond it are given back at once.
    const std::size_t reserved = length + kHugePageBytes;
    void* mapping =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    if (aligned > start) munmap(mapping, aligned - start);
    const std::uintptr_t end = aligned + length;
    if (start + reserved > end) munmap(reinterpret_cast<void*>(end), start + reserved - end);
    auto* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block still works, faulted in small pages. A system
    // without the advice places the block all the same.
    madvise(block, length, MADV_HUGEPAGE);
#endif
    return block;
}

void release_large(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes < kLargeBlockBytes) {
        std::free(block);
        return;
    }
    munmap(block, mapped_length(bytes));
}

}  // namespace chirpex
