// The toolkit context as the window's state and its jobs hold it: repaint requests.
#pragma once

#include <chrono>
#include <functional>

namespace chirpex {

struct ToolkitContext {
    // Callable from any thread: the window draws a frame soon.
    std::function<void()> request_repaint;
    // Window thread only: the window draws a frame after the delay, unless it does sooner.
    std::function<void(std::chrono::milliseconds delay)> request_repaint_after;
};

}  // namespace chirpex
