// SPDX-License-Identifier: GPL-2.0-or-later
// Operating-system services whose calls differ between platforms.
#pragma once

namespace chirpex {

// The processor count the operating system reports; 0 when it reports none.
unsigned processor_count();

}  // namespace chirpex
