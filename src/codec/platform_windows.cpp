// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "platform.h"

namespace chirpex {

unsigned processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

}  // namespace chirpex
