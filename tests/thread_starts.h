// SPDX-License-Identifier: GPL-2.0-or-later
// The threads a test program has started, seen where the system starts them, so that a count
// covers every thread of a run whoever starts it: the codec, the file writer or a library.
#pragma once

#include <cstddef>

namespace chirpex::testing {

// The threads started in this process since it began, not counting its first.
std::size_t threads_started();

}  // namespace chirpex::testing
