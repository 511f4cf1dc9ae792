// SPDX-License-Identifier: GPL-2.0-or-later
// The window shell: one native window with a GPU renderer, running the toolkit's frames.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "codec/result.h"
#include "gui/toolkit/toolkit.h"
#include "gui/toolkit/toolkit_context.h"

namespace chirpex {

struct WindowDescription {
    std::string title;
    ui::Vec2 inner_size{1220, 800};
    ui::Vec2 min_inner_size{900, 600};
};

// Called once per displayed frame on the window's thread.
using FrameUpdate = std::function<void(ToolkitContext&)>;

// Called once, on the window's thread, after the window exists and before the first frame; the
// context may be kept (and its `request_repaint` called from any thread, also after the window
// has closed). It may install fonts, the look and the spacing; the default font set is installed
// after it when it installs none. Returns the per-frame update, which owns the application's state.
using AppCreator = std::function<FrameUpdate(std::shared_ptr<ToolkitContext> context)>;

// Opens the window, runs frames until the user closes it (or SIGTERM), then releases the update
// and everything it owns before the window goes. Fails when the window, its GL context or the
// renderer cannot start (no display, for instance).
Status run_shell(const WindowDescription& description, const AppCreator& create);

}  // namespace chirpex
