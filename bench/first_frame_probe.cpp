// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the window's process by scripts/bench.sh: the first frame that the window
// hands to the display ends the process, once the display has it, so that the time from launch
// to the process's end is the time to the first frame presented. Nothing of the window is
// changed for it.
#include <dlfcn.h>
#include <unistd.h>

namespace {

using SwapWindow = void (*)(void*);

SwapWindow real_swap() {
    // A program linked with SDL has it in the global scope; the window's module loads SDL
    // privately, where only a handle to the library itself reaches it.
    if (void* next = dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"))
        return reinterpret_cast<SwapWindow>(next);
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    return sdl != nullptr ? reinterpret_cast<SwapWindow>(dlsym(sdl, "SDL_GL_SwapWindow")) : nullptr;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(void* window) {
    const SwapWindow swap = real_swap();
    // Without the real swap the time would leave out drawing the frame: better no figure.
    if (swap == nullptr) _exit(3);
    swap(window);
    _exit(0);
}
