// SPDX-License-Identifier: GPL-2.0-or-later
// UTF-8 text to and from the UTF-16 that Windows takes for names and paths (Windows only).
// The ANSI code page is never involved: it cannot hold most of the world's file names.
#pragma once

#include <string>
#include <string_view>

namespace chirpex {

// Bytes that are no UTF-8 become U+FFFD.
std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view utf16);

}  // namespace chirpex
