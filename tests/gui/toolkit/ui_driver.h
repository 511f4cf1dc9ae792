// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the window's drawing code without a display: a GUI context with no renderer, frames on
// demand, simulated pointer and keyboard, and what each frame drew.
//
//   UiDriver d;                          // display 1220 x 800, default fonts and look
//   d.run_card([&](ui::Ui& ui) { settings_column(ui, state); });
//   d.click("Default");                  // runs the frames a click takes
//   EXPECT_TRUE(d.has_text("Range  00000 to 99999"));
//
// One UiDriver at a time (the GUI library keeps a current context, and the drivers of a test
// process share one font atlas). A test may install fonts of its own through the context.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/toolkit/recorder.h"
#include "gui/toolkit/toolkit.h"
#include "gui/toolkit/toolkit_context.h"

struct ImGuiContext;

namespace chirpex::test {

// Keys by name, for tests that do not reach the GUI library themselves.
enum class Key { Left, Right, Up, Down, Home, End, Backspace, Delete, Escape, Enter, A, Y, Z };

class UiDriver {
  public:
    explicit UiDriver(ui::Vec2 display = {1220, 800});
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    // The context handed to the update; its repaint requests are counted.
    ToolkitContext& context() { return *context_; }
    std::shared_ptr<ToolkitContext> shared_context() { return context_; }
    int repaint_requests() const;  // request_repaint calls so far (any thread)
    const std::vector<std::chrono::milliseconds>& repaint_after_requests() const {
        return repaint_after_;
    }
    void reset_repaint_counts();

    // What each frame runs: a whole-window update, or a card body inside one window filling the
    // display (the default body draws nothing). Setting one runs no frame.
    void set_update(std::function<void(ToolkitContext&)> update);
    void set_card(std::function<void(ui::Ui&)> body);
    // Sets the card and runs `frames` frames (2 let the library settle its layout).
    void run_card(std::function<void(ui::Ui&)> body, int frames = 2);

    // Runs frames with the current pointer and keys.
    void frame(int count = 1);
    void set_display_size(ui::Vec2 size);

    // What the last frame drew.
    const ui::Recorder& last() const { return recorder_; }
    std::vector<std::string> texts() const;       // every text, in drawing order
    bool has_text(std::string_view exact) const;  // some text equals it
    bool has_text_containing(std::string_view part) const;
    std::vector<ui::WidgetRecord> widgets(ui::WidgetKind kind) const;
    // The first widget whose label is `label` (of that kind, when given); none when absent.
    std::optional<ui::WidgetRecord> find(std::string_view label,
                                         std::optional<ui::WidgetKind> kind = {}) const;
    // As find, but fails the current test (and returns an empty record) when absent.
    ui::WidgetRecord get(std::string_view label, std::optional<ui::WidgetKind> kind = {}) const;
    std::vector<ui::PaintRecord> paints(ui::PaintKind kind) const;
    // The colour of display pixel (x, y) that the last frame's draw lists give over black, as a
    // renderer would paint it: every triangle that covers the pixel's centre, in drawing order,
    // its colour and texture coordinates interpolated, the font atlas sampled at the nearest
    // texel, clip rectangles applied.
    ui::Color pixel(int x, int y) const;

    // Whether the last frame's draw data fills a triangle of exactly `colour` whose bounding box
    // holds `point`: what the library itself paints, such as a table's row stripes.
    bool painted_at(ui::Vec2 point, ui::Color colour) const;

    // Input. Each runs the frames it needs; afterwards `last()` is the frame after the release.
    void hover(ui::Vec2 point, int frames = 1);
    void move_away(int frames = 1);  // pointer off the display
    void click_at(ui::Vec2 point);
    void click(std::string_view label, std::optional<ui::WidgetKind> kind = {});
    void click(const ui::WidgetRecord& widget);
    void double_click_at(ui::Vec2 point);
    // Clicks the widget to focus it, then types characters (UTF-8), one frame each batch.
    void type_into(const ui::WidgetRecord& widget, std::string_view text);
    // Types characters (UTF-8) into the widget that has the focus, in one frame.
    void type(std::string_view text) { queue_text(text); }
    // Focuses, selects all and replaces with `text`; `enter` presses Return at the end (a
    // single-line field or a drag value then keeps the value and loses focus).
    void replace_text(const ui::WidgetRecord& widget, std::string_view text, bool enter = false);
    // A drag value: enters its text mode, replaces the number, presses Return.
    void type_value(const ui::WidgetRecord& widget, std::string_view number);
    // Presses on the widget's centre, moves the pointer by `dx` points in steps, releases.
    void drag(const ui::WidgetRecord& widget, float dx);
    // Puts `text` on the clipboard and pastes it into the widget that has the focus.
    void paste(std::string_view text);
    // Presses and releases a key (a library key code, e.g. ImGuiKey_Enter) with modifiers.
    void press_key(int imgui_key, bool ctrl = false, bool shift = false);
    void press(Key key, bool ctrl = false, bool shift = false);

  private:
    void run_one_frame();
    void queue_text(std::string_view text);  // typed in the next frames
    void pause_between_clicks();

    std::shared_ptr<ToolkitContext> context_;
    std::shared_ptr<std::atomic<int>> repaints_;  // shared with the context's callback
    std::vector<std::chrono::milliseconds> repaint_after_;
    ImGuiContext* imgui_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    ui::Recorder recorder_;
    std::function<void(ToolkitContext&)> update_;
    ui::Vec2 mouse_{-1000, -1000};
    bool mouse_down_ = false;
    float next_delta_ = 1.0F / 60.0F;  // seconds the next frame lasts
    std::vector<unsigned> pending_chars_;
    int pending_key_ = -1;
    bool pending_ctrl_ = false, pending_shift_ = false;
};

}  // namespace chirpex::test
