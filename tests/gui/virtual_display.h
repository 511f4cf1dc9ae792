// SPDX-License-Identifier: GPL-2.0-or-later
// The window's tests run their driver scripts on a virtual display started by the same shell
// library as the project's scripts.
#pragma once

#include <string>

#include "test_support.h"

namespace chirpex::testing {

// The shell command that runs `script` (a POSIX shell script) with `arguments` (shell words) on
// a virtual display of its own, gone when the script ends; status 2 when no display started.
inline std::string on_virtual_display(const std::string& script,
                                      const std::string& arguments = "") {
    const std::string inner = ". " + quoted(CHIRPEX_VIRTUAL_DISPLAY) +
                              " && start_virtual_display || exit 2; sh " + quoted(script) + " " +
                              arguments + "; status=$?; stop_virtual_display; exit $status";
    return "sh -c " + quoted(inner);
}

}  // namespace chirpex::testing
