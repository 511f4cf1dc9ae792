// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include "platform.h"

namespace chirpex {

unsigned processor_count() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 0u;
}

}  // namespace chirpex
