// SPDX-License-Identifier: GPL-2.0-or-later
// The toolkit context as the window's state and its jobs hold it: repaint requests, and what the
// toolkit layer keeps per window.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace chirpex {

namespace ui {
struct LayerState;
struct Recorder;
}  // namespace ui

struct ToolkitContext {
    // Callable from any thread: the window draws a frame soon.
    std::function<void()> request_repaint;
    // Window thread only: the window draws a frame after the delay, unless it does sooner.
    std::function<void(std::chrono::milliseconds delay)> request_repaint_after;

    // Window thread only, toolkit layer's own: fonts, look, panel layout of the current frame.
    std::shared_ptr<ui::LayerState> layer;
    // Tests only: when set, every frame's widgets, texts and painted shapes are recorded here.
    ui::Recorder* recorder = nullptr;
};

}  // namespace chirpex
