// SPDX-License-Identifier: GPL-2.0-or-later
#include <sched.h>
#include <unistd.h>

#include "platform.h"

namespace chirpex {

unsigned processor_count() {
#ifdef CPU_COUNT
    // The processors this process may run on (taskset, cgroup cpusets), as nproc counts them:
    // a worker more than those would only take turns with the others.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    // A set larger than the mask's type holds, or a system without affinity masks.
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 0u;
}

}  // namespace chirpex
