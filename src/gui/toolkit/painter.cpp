// SPDX-License-Identifier: GPL-2.0-or-later
// The painter: shapes and text over an allocated rectangle, clipped to it.
#include <string>

#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::ui {

namespace {

ImDrawList* list_of(const Painter& p) {
    return static_cast<ImDrawList*>(p.draw_list);
}

// Clips to the painter's rectangle for one shape.
class Clip {
  public:
    // The third argument intersects the painter's rectangle with the clip already in force, so a
    // painter inside a scrolled or clipped region never draws outside either one.
    explicit Clip(const Painter& p) : list_(list_of(p)) {
        list_->PushClipRect(to_im(p.rect.min), to_im(p.rect.max), true);
    }
    // Each shape opens a Clip in its own block, so the clip rectangle is popped before the shape
    // is recorded and never outlives the call.
    ~Clip() { list_->PopClipRect(); }
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

  private:
    ImDrawList* list_;
};

// Without a recorder in the context nothing is kept. A record holds the shape as the caller gave
// it, not the part left after clipping.
void record_paint(const Painter& p, PaintRecord record) {
    if (recording(p.context)) p.context->recorder->paints.push_back(std::move(record));
}

}  // namespace

// The rectangle starts at the cursor position read before the dummy item, which reserves `size` in
// the layout so the next widget is placed after it. `pointer` is only set while the item is
// hovered.
Painter allocate_painter(Ui& ui, Vec2 size) {
    place(ui);
    Painter p;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(to_im(size));
    p.rect = {from_im(at), {at.x + size.x, at.y + size.y}};
    p.hovered = ImGui::IsItemHovered();
    if (p.hovered) p.pointer = from_im(ImGui::GetIO().MousePos);
    p.context = ui.context;
    p.draw_list = ImGui::GetWindowDrawList();
    record_widget(ui.context, WidgetKind::Painter, {}, {}, true, p.hovered);
    return p;
}

void fill_rect(const Painter& p, Rect rect, float radius, Color color) {
    {
        Clip clip(p);
        list_of(p)->AddRectFilled(to_im(rect.min), to_im(rect.max), to_u32(color), radius);
    }
    PaintRecord r;
    r.kind = PaintKind::FillRect;
    r.rect = rect;
    r.radius = radius;
    r.color = color;
    record_paint(p, std::move(r));
}

void stroke_rect(const Painter& p, Rect rect, float radius, Stroke stroke) {
    // A width of zero or less draws nothing, but the stroke is still recorded with that width.
    if (stroke.width > 0) {
        Clip clip(p);
        add_outline_inside(list_of(p), to_im(rect.min), to_im(rect.max), stroke.color, radius,
                           stroke.width);
    }
    PaintRecord r;
    r.kind = PaintKind::StrokeRect;
    r.rect = rect;
    r.radius = radius;
    r.width = stroke.width;
    r.color = stroke.color;
    record_paint(p, std::move(r));
}

void line(const Painter& p, Vec2 a, Vec2 b, Stroke stroke) {
    {
        Clip clip(p);
        add_line(list_of(p), to_im(a), to_im(b), stroke.color, stroke.width);
    }
    PaintRecord r;
    r.kind = PaintKind::Line;
    r.a = a;
    r.b = b;
    r.width = stroke.width;
    r.color = stroke.color;
    record_paint(p, std::move(r));
}

void circle_filled(const Painter& p, Vec2 center, float radius, Color color) {
    {
        Clip clip(p);
        list_of(p)->AddCircleFilled(to_im(center), radius, to_u32(color));
    }
    PaintRecord r;
    r.kind = PaintKind::Circle;
    r.a = center;
    r.radius = radius;
    r.color = color;
    record_paint(p, std::move(r));
}

// The extent is measured as one unwrapped run at the resolved size, and the anchor moves the
// top-left corner by it. For example, with Anchor::Center, pos (100, 50) and an extent of 40 by
// 10, the text is drawn at (80, 45).
void text(const Painter& p, Vec2 pos, Anchor anchor, std::string_view text,
          const TextStyle& style) {
    const float size = resolved_size(style);
    ImFont* font = font_for(p.context, style.family, size);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0F, begin, end);
    ImVec2 at = to_im(pos);
    switch (anchor) {
        case Anchor::LeftTop:
            break;
        case Anchor::CenterTop:
            at.x -= extent.x / 2;
            break;
        case Anchor::LeftCenter:
            at.y -= extent.y / 2;
            break;
        case Anchor::Center:
            at.x -= extent.x / 2;
            at.y -= extent.y / 2;
            break;
        case Anchor::CenterBottom:
            at.x -= extent.x / 2;
            at.y -= extent.y;
            break;
    }
    // The colour is resolved once, so the drawn text, its paint record and its text record all
    // carry the same value.
    const Color color = text_color(p.context, style);
    {
        Clip clip(p);
        list_of(p)->AddText(font, size, at, to_u32(color), begin, end);
    }
    PaintRecord r;
    r.kind = PaintKind::Text;
    // Text is recorded as the box it was drawn in, from the shifted corner to that corner plus the
    // extent.
    r.rect = {from_im(at), {at.x + extent.x, at.y + extent.y}};
    r.color = color;
    r.text = std::string(text);
    r.text_size = size;
    r.family = style.family;
    record_paint(p, r);
    record_text(p.context, text, TextStyle{color, size, style.family});
}

}  // namespace chirpex::ui
