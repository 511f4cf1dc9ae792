// SPDX-License-Identifier: GPL-2.0-or-later
// The few POSIX calls that the shared test helpers make, for the Windows build of the tests
// (included before every file of a Windows test program). The tests that start the program
// through a POSIX shell are not built there; the command comparison under wine covers them.
#pragma once

#include <direct.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

inline char* mkdtemp(char* pattern) {
    if (_mktemp_s(pattern, strlen(pattern) + 1) != 0 || _mkdir(pattern) != 0) return nullptr;
    return pattern;
}

#define WIFEXITED(status) 1
#define WEXITSTATUS(status) (status)
#define WTERMSIG(status) 0

// Named pipes live outside the file system on Windows: the tests that make one are POSIX-only.
template <class Char>
int mkfifo(const Char* /*path*/, int /*mode*/) {
    errno = ENOSYS;
    return -1;
}

// Both copies of the environment: the process's own, which the program and SDL read, and the C
// runtime's (windows_compat.cpp, in the test programs that need them).
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
