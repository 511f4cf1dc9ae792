// SPDX-License-Identifier: GPL-2.0-or-later
// What a frame drew, for tests. When a recorder is installed in the context (`ctx.recorder`), the
// layer appends to it; without one it records nothing.
#pragma once

#include <string>
#include <vector>

#include "gui/toolkit/toolkit.h"

namespace chirpex::ui {

enum class WidgetKind : std::uint8_t {
    Label,
    Button,
    Selectable,
    Checkbox,
    Slider,
    DragValue,
    TextEdit,
    ProgressBar,
    Collapsing,
    Combo,
    Painter,
};

struct WidgetRecord {
    WidgetKind kind = WidgetKind::Label;
    std::string label{};  // visible text; an editor's hint; a combo's face
    std::string value{};  // an editor's text, a drag value's or slider's number text
    std::string shown{};  // a multi-line editor's text as laid out, its line breaks included
    Rect rect{};
    bool enabled = true;
    bool selected = false;  // selectable: selected; check box: checked; collapsing: open
    bool multiline = false;
};

enum class PaintKind : std::uint8_t { FillRect, StrokeRect, Line, Circle, Text };

struct PaintRecord {
    PaintKind kind = PaintKind::FillRect;
    Rect rect{};       // fill/stroke: the rectangle; text: its box
    Vec2 a{}, b{};     // line: the ends; circle: a is the centre
    float radius = 0;  // corner radius or circle radius
    float width = 0;   // stroke or line width
    Color color{};
    std::string text{};  // text only
    float text_size = 0;
    Family family = Family::Proportional;
};

struct TextRecord {
    std::string text{};
    Color color{};
    float size = body_text_size;
    Family family = Family::Proportional;
};

struct Recorder {
    std::vector<WidgetRecord> widgets{};
    std::vector<TextRecord> texts{};  // every text drawn, in order
    std::vector<PaintRecord> paints{};
    void clear() {
        widgets.clear();
        texts.clear();
        paints.clear();
    }
};

}  // namespace chirpex::ui
