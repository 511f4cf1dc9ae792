// SPDX-License-Identifier: GPL-2.0-or-later
// The threads a test program has started, seen where the system starts them, so that a count
// covers every thread of a run whoever starts it: the codec, the file writer or a library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/fft.h"

namespace chirpex::testing {

// The threads started in this process since it began, not counting its first.
std::size_t threads_started();

// A transform planned during a watched run: on which thread, and how many threads the process
// had started by then.
struct Planning {
    std::thread::id thread;
    std::size_t threads_before;
};

// What a run did with threads.
struct RunThreads {
    std::size_t started = 0;  // threads started during the run, by anyone
    std::size_t before = 0;   // threads_started() when the run began
    std::vector<Planning> plannings;
};

inline std::mutex& planning_mutex() {
    static std::mutex mutex;
    return mutex;
}

inline std::vector<Planning>& plannings_seen() {
    static std::vector<Planning> seen;
    return seen;
}

inline void note_planning(std::uint64_t, FftDirection) {
    const std::lock_guard lock(planning_mutex());
    plannings_seen().push_back({std::this_thread::get_id(), threads_started()});
}

// Runs `run` on this thread and reports the threads it started and the transforms it planned.
template <class Run>
RunThreads watch_threads(const Run& run) {
    plannings_seen().clear();
    watch_planning(note_planning);
    RunThreads seen;
    seen.before = threads_started();
    run();
    seen.started = threads_started() - seen.before;
    watch_planning(nullptr);
    seen.plannings = plannings_seen();
    return seen;
}

}  // namespace chirpex::testing
