// SPDX-License-Identifier: GPL-2.0-or-later
// A property that every input must keep; a broken one stops the fuzzer with its name.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", property);
    std::abort();
}
