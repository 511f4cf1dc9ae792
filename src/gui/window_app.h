// SPDX-License-Identifier: GPL-2.0-or-later
// The window's start, its per-frame update, and the thin bodies of its three panels.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gui/toolkit/shell.h"
#include "gui/toolkit/toolkit.h"
#include "gui/window_state.h"

namespace chirpex {

// What the window takes from the process when it starts; tests make their own.
struct AppEnvironment {
    std::optional<std::string> local_app_data;  // LOCALAPPDATA, when set (empty counts as set)
    bool demo = false;                          // CHIRPEX_DEMO set, whatever its value
    std::shared_ptr<const WindowPlatform> platform;
};

// The real environment: the variables, the desktop's dialogs and the default audio output.
AppEnvironment process_environment();

// The application the shell runs: the window's one state and its per-frame update.
struct WindowApp {
    WindowState state;
};

// Installs the fonts, the look and the spacing, builds the initial state and, for the demo,
// starts encoding "Hello from Atlanta".
std::shared_ptr<WindowApp> create_app(std::shared_ptr<ToolkitContext> context,
                                      const AppEnvironment& environment);

// The default fonts, with the user's "sans" font first in the proportional family when the
// file below `local_app_data` is there and usable: FreeType reads it and a trial bake into the
// context's atlas survives (font_check.h).
ui::FontDefinitions window_font_definitions(ToolkitContext& context,
                                            const std::optional<std::string>& local_app_data);

// The toolkit's dark preset with the window's colours and corners.
ui::Visuals window_visuals();
void apply_spacing_style(ToolkitContext& context);

// Takes a finished job's message, then lays out the three panels.
void window_update(WindowState& state, ToolkitContext& context);

void settings_panel_body(ui::Ui& ui, WindowState& state);
void settings_scroll(ui::Ui& ui, WindowState& state);
void status_panel_body(ui::Ui& ui, const std::optional<Worker>& worker, const std::string& status);
void status_bar(ui::Ui& ui, const std::optional<Worker>& worker, const std::string& status);
void central_panel_body(ui::Ui& ui, WindowState& state, bool busy);
void mode_tabs(ui::Ui& ui, WindowMode& mode);

// "Encoding 3/12", and the bar's fraction, at most 1.
std::string progress_text(const Worker& worker, std::uint64_t done);
float progress_fraction(const Worker& worker, std::uint64_t done);

}  // namespace chirpex
