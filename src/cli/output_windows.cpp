// SPDX-License-Identifier: GPL-2.0-or-later
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "output.h"

namespace chirpex {

namespace {

// Pieces small enough for any pipe or console buffer.
constexpr std::size_t kPieceBytes = 1 << 20;

// A console shows UTF-16: UTF-8 bytes written to it would be read in the console's code page
// and come out garbled. Bytes that are no UTF-8 show as U+FFFD.
bool write_console(HANDLE console, std::string_view text) {
    while (!text.empty()) {
        std::size_t length = std::min(text.size(), kPieceBytes);
        // Never split a character between two pieces.
        while (length < text.size() && length > 0 &&
               (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
        if (length == 0) length = std::min(text.size(), kPieceBytes);
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(length), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(length), wide.data(), units);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD written = 0;
            if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                               &written, nullptr) ||
                written == 0)
                return false;
            done += written;
        }
        text.remove_prefix(length);
    }
    return true;
}

bool reader_gone(DWORD error) {
    // A pipe whose reader has closed it: ERROR_NO_DATA on Windows, ERROR_BROKEN_PIPE for an
    // anonymous pipe, ERROR_PIPE_NOT_CONNECTED as wine reports it.
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
           error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

StreamWrite write_stream(int fd, std::string_view text) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return text.empty() ? StreamWrite::Written : StreamWrite::Failed;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode))
        return write_console(handle, text) ? StreamWrite::Written : StreamWrite::Failed;
    while (!text.empty()) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(std::min(text.size(), kPieceBytes));
        if (!WriteFile(handle, text.data(), piece, &written, nullptr))
            return reader_gone(GetLastError()) ? StreamWrite::ReaderGone : StreamWrite::Failed;
        // A pipe that takes nothing has no reader left; a short write is followed by the error
        // on the next try.
        if (written == 0) return StreamWrite::ReaderGone;
        text.remove_prefix(written);
    }
    return StreamWrite::Written;
}

}  // namespace chirpex
