// SPDX-License-Identifier: GPL-2.0-or-later
// The entry's services that only Linux gives in this way; the rest are POSIX's
// (program_os_posix.cpp).
#include <filesystem>
#include <system_error>

#include "program_os.h"

namespace chirpex {

Result<std::filesystem::path> own_program_path() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Error{error.message()};
    return program;
}

}  // namespace chirpex
