// SPDX-License-Identifier: GPL-2.0-or-later
// Exhausted memory where a library cannot take a refused block back (FFTW and GMP abort on a
// null block, the toolkit writes through it unchecked): the one way the program ends then, and
// the threads on which it is thrown instead, so that a window's job can fail alone.
#pragma once

#include <new>

namespace chirpex {

// Writes "error: out of memory" on standard error, removes unfinished outputs and ends with
// status 1. Needs no memory of its own.
[[noreturn]] void end_out_of_memory() noexcept;

// The calling thread's mode: true where exhausted memory inside FFTW or GMP is thrown as
// std::bad_alloc, false (the default) where it ends the program.
bool out_of_memory_thrown_here() noexcept;
void set_out_of_memory_thrown_here(bool thrown) noexcept;

// For the allocators of FFTW and GMP when no block is left. The throw passes through the
// library's own frames to the C++ code that called it: both are built with unwind tables on
// both targets (every function that can reach an allocator has them), and neither holds a lock
// or leaves its shared state half-changed at an allocation (fft.cpp says why for the planner);
// what those frames had allocated is lost, which a failed job can afford.
[[noreturn]] inline void library_out_of_memory() {
    if (out_of_memory_thrown_here()) throw std::bad_alloc();
    end_out_of_memory();
}

// While it lives, exhausted memory inside those libraries is thrown on the calling thread.
// Frame workers take the mode of the thread that starts them (workers.h).
class OutOfMemoryThrown {
  public:
    explicit OutOfMemoryThrown(bool thrown = true) noexcept
        : previous_(out_of_memory_thrown_here()) {
        set_out_of_memory_thrown_here(thrown);
    }
    ~OutOfMemoryThrown() { set_out_of_memory_thrown_here(previous_); }
    OutOfMemoryThrown(const OutOfMemoryThrown&) = delete;
    OutOfMemoryThrown& operator=(const OutOfMemoryThrown&) = delete;

  private:
    bool previous_;
};

}  // namespace chirpex
