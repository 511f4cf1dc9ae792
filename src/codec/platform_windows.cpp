// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <bitset>

#include "platform.h"

namespace chirpex {

unsigned processor_count() {
    // The processors this process may run on (start /affinity, a job object): a worker more
    // than those would only take turns with the others.
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0) {
        const auto count = std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count();
        if (count > 0) return static_cast<unsigned>(count);
    }
    // A process whose threads span several processor groups reports no mask.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

}  // namespace chirpex
