// SPDX-License-Identifier: GPL-2.0-or-later
#include "workers.h"

#include <algorithm>

#include "platform.h"

namespace chirpex {

std::size_t worker_count(std::size_t frames) {
    return worker_count(frames, processor_count());
}

// Uses one fewer worker than there are processors, and never returns 0: 8 processors and 100
// frames give 7 workers, 8 processors and 3 frames give 3, and 0 frames or 0 processors give 1.
std::size_t worker_count(std::size_t frames, unsigned processors) {
    const std::size_t p = std::max(processors, 1u);
    return std::min(std::max<std::size_t>(frames, 1), std::max<std::size_t>(p - 1, 1));
}

void fail_for_worker_ends(const std::vector<WorkerEnd>& ends) {
    // Checked before exhausted memory, so a fault is reported even when another worker ran out of
    // memory.
    if (std::find(ends.begin(), ends.end(), WorkerEnd::Panicked) != ends.end()) {
        throw InternalFault("worker thread panicked");
    }
    if (std::find(ends.begin(), ends.end(), WorkerEnd::OutOfMemory) != ends.end()) {
        throw std::bad_alloc();
    }
}

}  // namespace chirpex
