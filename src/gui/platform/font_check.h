// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a user's font file can safely become one of the window's fonts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace chirpex {

inline constexpr std::string_view user_font_relative_path =
    "Microsoft/Windows/Fonts/CorvantisSans-Roman.ttf";

#ifdef _WIN32
inline constexpr char native_path_separator = '\\';
#else
inline constexpr char native_path_separator = '/';
#endif

// Whether the toolkit's atlas rasterises with FreeType (Windows) rather than stb_truetype.
#ifdef _WIN32
inline constexpr bool atlas_rasterises_with_freetype = true;
#else
inline constexpr bool atlas_rasterises_with_freetype = false;
#endif

// The user's font below the per-user folder `base`: `separator` between the two unless `base`
// is empty or already ends in a separator ('/' counts as one everywhere).
std::string user_font_path(std::string_view base, char separator);

// FreeType opens face 0 of the bytes as a TrueType or OpenType font with a Unicode map and loads
// every glyph of the window's characters that it maps; printable ASCII must all be there, each
// with a positive advance. Safe on any input. The toolkit's rasteriser may not be (stb_truetype,
// where the window is built on it): a file that passes may still crash it, so its first bake
// belongs in `survives_trial`.
bool freetype_accepts_font(std::span<const std::uint8_t> bytes);

// True when `work` returned true. Where the toolkit rasterises with stb_truetype (POSIX) it runs
// in a forked child, and a crash, a false result or a stall past `timeout` (the child is then
// killed) gives false. Where it rasterises with FreeType (Windows, which has no fork), no user
// font reaches stb_truetype and the work runs in this process: an exception gives false.
bool survives_trial(const std::function<bool()>& work, std::chrono::milliseconds timeout);
}  // namespace chirpex
