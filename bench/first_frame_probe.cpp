// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the window's process by scripts/bench.sh: the first frame that the window
// hands to the display ends the process, so that the time from launch to the process's end is
// the time to the first frame presented. Nothing of the window is changed for it.
#include <dlfcn.h>
#include <unistd.h>

namespace {

using SwapWindow = void (*)(void*);

}  // namespace

extern "C" void SDL_GL_SwapWindow(void* window) {
    const auto swap = reinterpret_cast<SwapWindow>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (swap != nullptr) swap(window);
    _exit(0);
}
