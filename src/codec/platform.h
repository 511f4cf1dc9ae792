// SPDX-License-Identifier: GPL-2.0-or-later
// Operating-system services whose calls differ between platforms.
#pragma once

namespace chirpex {

// The number of processors this process may run on (its affinity mask), or, where the system
// gives no mask, the processor count it reports; 0 when it reports none.
unsigned processor_count();

}  // namespace chirpex
