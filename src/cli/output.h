// SPDX-License-Identifier: GPL-2.0-or-later
// Writing to the standard streams.
#pragma once

#include <string_view>

#include "codec/result.h"

namespace chirpex {

enum class StreamWrite { Written, ReaderGone, Failed };

// Writes all of `text` to a file descriptor. A reader that has closed its end (a pipe into
// `head`, say) is reported apart from other failures so that the program can end quietly.
StreamWrite write_stream(int fd, std::string_view text);

}  // namespace chirpex
