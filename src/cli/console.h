// SPDX-License-Identifier: GPL-2.0-or-later
// What a command prints: results for standard output, everything else for standard error.
// The entry writes both once the command has ended, so a command never deals with a broken
// stream and tests can read exactly what was printed.
#pragma once

#include <string>

namespace chirpex {

struct Console {
    std::string out;
    std::string err;
};

}  // namespace chirpex
