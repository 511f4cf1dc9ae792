// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded into the window's process by scripts/bench.sh: the first frame that the window
// hands to the display ends the process, once the display has it, so that the time from launch
// to the process's end is the time to the first frame presented. Nothing of the window is
// changed for it.
//
// With CHIRPEX_PROBE_LOG naming a file and CHIRPEX_PROBE_START the launch time (the monotonic
// clock, in nanoseconds), it also writes there when each step of the start ended, in
// milliseconds after the launch: the display library's start, the window, the OpenGL context, the
// first frame handed over and presented. What lies between the context and the hand-over is the
// window's own (its toolkit, fonts, shaders and first draw); a bare window has nothing there.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The display library's own function `name`. A program linked with SDL has it in the global
// scope; the window's module loads SDL privately, where only a handle to the library itself
// reaches it.
void* real(const char* name) {
    if (void* next = dlsym(RTLD_NEXT, name)) return next;
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    return sdl != nullptr ? dlsym(sdl, name) : nullptr;
}

template <class Function>
Function real_function(const char* name) {
    return reinterpret_cast<Function>(real(name));
}

// Appends "{step} {ms}" to the log, unbuffered: the process ends without flushing anything.
void note(const char* step) {
    static const char* const log = std::getenv("CHIRPEX_PROBE_LOG");
    static const char* const start = std::getenv("CHIRPEX_PROBE_START");
    if (log == nullptr || start == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t ns = std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%s %.3f\n", step,
                                     static_cast<double>(ns - std::atoll(start)) / 1e6);
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    if (length > 0) (void)!write(fd, line, static_cast<std::size_t>(length));
    close(fd);
}

}  // namespace

extern "C" int SDL_Init(std::uint32_t flags) {
    const auto init = real_function<int (*)(std::uint32_t)>("SDL_Init");
    if (init == nullptr) _exit(3);
    const int status = init(flags);
    note("display");
    return status;
}

extern "C" void* SDL_CreateWindow(const char* title, int x, int y, int w, int h,
                                  std::uint32_t flags) {
    const auto create = real_function<void* (*)(const char*, int, int, int, int, std::uint32_t)>(
        "SDL_CreateWindow");
    if (create == nullptr) _exit(3);
    void* window = create(title, x, y, w, h, flags);
    note("window");
    return window;
}

extern "C" void* SDL_GL_CreateContext(void* window) {
    const auto create = real_function<void* (*)(void*)>("SDL_GL_CreateContext");
    if (create == nullptr) _exit(3);
    void* context = create(window);
    note("context");
    return context;
}

extern "C" void SDL_GL_SwapWindow(void* window) {
    const auto swap = real_function<void (*)(void*)>("SDL_GL_SwapWindow");
    // Without the real swap the time would leave out drawing the frame: better no figure.
    if (swap == nullptr) _exit(3);
    note("frame");
    swap(window);
    note("presented");
    _exit(0);
}
