// SPDX-License-Identifier: GPL-2.0-or-later
// The few POSIX calls that the shared test helpers make, for the Windows build of the tests
// (included before every file of a Windows test program). The tests that start the program
// through a POSIX shell are not built there; the command comparison under wine covers them.
#pragma once

#include <direct.h>
#include <stdlib.h>
#include <string.h>

inline char* mkdtemp(char* pattern) {
    if (_mktemp_s(pattern, strlen(pattern) + 1) != 0 || _mkdir(pattern) != 0) return nullptr;
    return pattern;
}

#define WIFEXITED(status) 1
#define WEXITSTATUS(status) (status)
#define WTERMSIG(status) 0
