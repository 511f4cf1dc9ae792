// SPDX-License-Identifier: GPL-2.0-or-later
// The trial in this process. Windows has no fork, and a child process of the program for every
// start with a user font would cost a second program start; instead the window's atlas
// rasterises with FreeType here (ImGui's FreeType builder), which is hardened against hostile
// files and ends in bounded time, and stb_truetype is not in the program at all.
#include "gui/platform/font_check.h"

#ifndef IMGUI_ENABLE_FREETYPE
#error \
    "on Windows the window's atlas rasterises with FreeType (ImGui built with IMGUI_ENABLE_FREETYPE)"
#endif

namespace chirpex {

bool survives_trial(const std::function<bool()>& work, std::chrono::milliseconds /*timeout*/) {
    try {
        return work();
    } catch (...) {
        return false;
    }
}

}  // namespace chirpex
