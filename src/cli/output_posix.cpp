// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <cerrno>

#include "output.h"

namespace chirpex {

StreamWrite write_stream(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            // A write cut short by a signal is retried.
            if (errno == EINTR) continue;
            return errno == EPIPE ? StreamWrite::ReaderGone : StreamWrite::Failed;
        }
        // A short write leaves the rest in text, and the loop writes it next.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return StreamWrite::Written;
}

}  // namespace chirpex
