// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "wide_text.h"

namespace chirpex {

// Measures first, then converts: a call with no buffer gives the count of UTF-16 units, the string
// is made that long, and a second call fills it. An empty view returns before either call.
std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    return wide;
}

// The same two-step measure and fill as to_wide, with the count taken in UTF-8 bytes instead of
// UTF-16 units.
std::string from_wide(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), utf8.data(),
                        bytes, nullptr, nullptr);
    return utf8;
}

}  // namespace chirpex
