// SPDX-License-Identifier: GPL-2.0-or-later
// Memory for the big lists of a run (the audio samples, the transform buffers). Fresh memory
// is faulted in one page at a time, and on virtual machines every fault is expensive: blocks
// from a quarter MiB on are mapped on their own and advised for huge pages, which cuts the
// faults up to 512-fold, and they are left to be faulted by whoever writes them first.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace chirpex {

// Blocks from this size on are mapped on their own; smaller ones come from the heap.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 18;

// At least `bytes` bytes aligned to 64, all zero when `bytes` >= kLargeBlockBytes (a fresh
// mapping). Throws std::bad_alloc.
void* allocate_large(std::size_t bytes);
void release_large(void* block, std::size_t bytes) noexcept;

// An allocator over allocate_large whose elements made without a value are left unset, so
// that a list can be sized without writing it twice: fill every element before reading it.
template <class T>
struct LargeAllocator {
    static_assert(std::is_trivially_copyable_v<T>);
    using value_type = T;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocate_large(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        release_large(block, count * sizeof(T));
    }

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

// Interleaved 32-bit samples, channel 0 first. Sized without being zeroed (see LargeAllocator).
using SampleList = std::vector<float, LargeAllocator<float>>;

}  // namespace chirpex
