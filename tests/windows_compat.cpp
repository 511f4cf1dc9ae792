// SPDX-License-Identifier: GPL-2.0-or-later
#include <stdlib.h>
#include <windows.h>

int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && GetEnvironmentVariableA(name, nullptr, 0) != 0) return 0;
    // The C runtime's copy drops an empty value, and its update reaches the process's block too:
    // that one is set last.
    _putenv_s(name, value);
    return SetEnvironmentVariableA(name, value) ? 0 : -1;
}

int unsetenv(const char* name) {
    _putenv_s(name, "");
    return SetEnvironmentVariableA(name, nullptr) ? 0 : -1;
}
