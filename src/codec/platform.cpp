/*
 * Reports how many processors the machine has: on Windows the count the system info gives,
 * elsewhere the online count from sysconf, and 0 when that call fails.
 */
#include "platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace chirpex {

unsigned processor_count() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
#else
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 0u;
#endif
}

}  // namespace chirpex
