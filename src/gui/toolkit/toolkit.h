// SPDX-License-Identifier: GPL-2.0-or-later
// The window's immediate-mode toolkit: layout regions, widgets, a painter, panels, fonts and the
// look. Every drawing function of the window goes through this layer; nothing else of the program
// calls the GUI library.
//
// Usage: a drawing function receives a `Ui&` (a layout region) and adds widgets to it in order.
// A vertical region stacks its items; a row (`row`) puts them side by side; a grid (`grid`) puts
// each item into the next cell and `end_row` starts the next row. Regions nest.
//
// Colours are sRGB with straight (not premultiplied) alpha; `from_premultiplied` converts.
// Sizes are logical points; a text size of 0 means the body size (14).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gui/toolkit/toolkit_context.h"

namespace chirpex::ui {

// ---------------------------------------------------------------------------------------------
// Basic values

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

// Opaque colour from 0xRRGGBB.
constexpr Color rgb(std::uint32_t rrggbb) {
    return {static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
            static_cast<std::uint8_t>(rrggbb), 255};
}

// Colour from 0xRRGGBB with straight alpha.
constexpr Color rgba(std::uint32_t rrggbb, std::uint8_t alpha) {
    Color c = rgb(rrggbb);
    c.a = alpha;
    return c;
}

// A colour given with premultiplied components, as straight alpha: (6, 6, 6, 6) is white at
// alpha 6. Components above alpha are clamped.
constexpr Color from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return {0, 0, 0, 0};
    auto straight = [a](std::uint8_t v) {
        const unsigned s = (static_cast<unsigned>(v) * 255U + a / 2U) / a;
        return static_cast<std::uint8_t>(s > 255U ? 255U : s);
    };
    return {straight(r), straight(g), straight(b), a};
}

struct Vec2 {
    float x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Rect {
    Vec2 min{}, max{};
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
    bool contains(Vec2 p) const {
        return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Family : std::uint8_t { Proportional, Monospace };

inline constexpr float body_text_size = 14.0F;
// The sizes every font is baked at, the body first; the window names those it draws with.
inline constexpr std::array<float, 6> baked_text_sizes = {body_text_size, 12.0F, 12.5F,
                                                          13.0F,          17.0F, 26.0F};

struct TextStyle {
    std::optional<Color> color{};  // none: the look's text colour
    float size = 0;                // 0: the body size; see baked_text_sizes
    Family family = Family::Proportional;
};

struct Stroke {
    float width = 0;  // 0: no stroke
    Color color{};
};

struct Margin {
    float left = 0, right = 0, top = 0, bottom = 0;
};

constexpr Margin same_margin(float m) {
    return {m, m, m, m};
}

// A filled, optionally rounded and stroked box around content.
struct Frame {
    std::optional<Color> fill{};  // none: transparent
    Margin inner_margin{};
    float corner_radius = 0;
    Stroke stroke{};
};

// ---------------------------------------------------------------------------------------------
// A non-owning reference to a callable, for region bodies: `row(ui, [&](Ui& r) { ... })`.

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
  public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>)
        FunctionRef(F&& f)  // NOLINT: implicit on purpose
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(
                  std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

  private:
    void* object_;
    R (*call_)(void*, Args...);
};

// ---------------------------------------------------------------------------------------------
// Layout regions

enum class Layout : std::uint8_t { Vertical, Horizontal, Grid };

// A layout region. Made by the toolkit (panels, rows, grids, frames, ...) and handed to drawing
// functions by reference; they never make one themselves.
struct Ui {
    ToolkitContext* context = nullptr;
    Layout layout = Layout::Vertical;
    int placed = 0;          // items placed so far (in a grid: in the current row)
    bool row_ended = false;  // grid: the next item starts a new row
    Vec2 origin{};           // where the region's content starts, in screen points
    int wrap_column = 0;     // grid: labels of this column (1 = the first) wrap; 0: none
};

using Body = FunctionRef<void(Ui&)>;

// Items side by side, left to right; the row as a whole is one item of `ui`.
void row(Ui& ui, Body body);

struct GridLayout {
    int columns = 2;
    Vec2 spacing{8, 3};  // between columns (x) and rows (y)
    bool striped = false;
    // The grid spans the width available and its last column takes what the others leave, its
    // labels wrapping there: a long value stays readable rather than running past the region.
    bool fill_width = false;
};

// Each item of the body fills the next cell; `end_row` ends a row. Column widths fit the content
// (all but the last, with `fill_width`).
void grid(Ui& ui, std::string_view id, const GridLayout& layout, Body body);
void end_row(Ui& grid);

// A collapsible section headed `title`, its open state kept by the toolkit under an id made from
// the title (starting as `default_open`). The body, indented, runs only while open. Returns
// whether it is open.
bool collapsing(Ui& ui, std::string_view title, bool default_open, Body body);

// Draws the body, then the frame's fill and stroke behind it, with the inner margin around.
void frame(Ui& ui, const Frame& frame, Body body);

// A vertical scroll area filling the width and the height still available.
void vertical_scroll(Ui& ui, std::string_view id, Body body);

// A combo box showing `face_text`; while its list is open, the body draws the choices (e.g.
// with `selectable_value`). Returns whether the list is open.
bool combo(Ui& ui, std::string_view id, std::string_view face_text, Body body);

// Vertical space (in a row: horizontal).
void space(Ui& ui, float points);

// The width (size) still available in the region from the current position.
float available_width(const Ui& ui);
Vec2 available_size(const Ui& ui);

// Make the region at least this wide (this large), measured from its origin.
void set_min_width(Ui& ui, float width);
void set_min_size(Ui& ui, Vec2 size);

// ---------------------------------------------------------------------------------------------
// Widgets

// A label. It wraps at the region's right edge: in a vertical region at the available width, in
// a row where it would pass the edge, in a filling grid's last column at the cell's edge; in
// other grid cells it does not wrap.
void label(Ui& ui, std::string_view text, const TextStyle& style = {});

// A button. A disabled button looks disabled and never reports a click. The hover text shows as
// a tooltip (also while disabled). Returns whether it was clicked in this frame.
bool button(Ui& ui, std::string_view text, bool enabled = true, std::string_view hover_text = {});

// A selectable label, drawn highlighted when selected. Returns whether it was clicked.
bool selectable(Ui& ui, std::string_view text, bool selected);

// A selectable label bound to `current`: selected while it equals `value`; a click sets it.
// Returns whether it was clicked.
template <class T>
bool selectable_value(Ui& ui, T& current, const T& value, std::string_view text) {
    const bool clicked = selectable(ui, text, current == value);
    if (clicked) current = value;
    return clicked;
}

// A check box with its text. Returns whether the flag changed.
bool checkbox(Ui& ui, std::string_view text, bool& value);

// A slider over whole numbers lo..hi inclusive, the text beside it. Returns whether it changed.
bool slider_u32(Ui& ui, std::uint32_t& value, std::uint32_t lo, std::uint32_t hi,
                std::string_view text);

// Drag values: `speed` per point of pointer movement, inclusive range held whether dragged or
// typed (a typed value outside ends at the range's end). Typing: double-click or ctrl+click.
// The bound variable's address identifies the widget. Return whether the value changed.
bool drag_f64(Ui& ui, double& value, double speed, double lo, double hi, int max_decimals);
bool drag_u32(Ui& ui, std::uint32_t& value, float speed, std::uint32_t lo, std::uint32_t hi);
bool drag_u64(Ui& ui, std::uint64_t& value, float speed, std::uint64_t lo, std::uint64_t hi);

struct TextEdit {
    std::string_view hint{};       // drawn while the text is empty
    int rows = 4;                  // multi-line height in text rows
    TextStyle style{};             // font of the text
    std::optional<float> width{};  // none: the whole available width
    std::string_view id{};         // empty: the bound string's address identifies the editor
};

// Text editors bound to an owned text. Return whether the text changed in this frame. The
// multi-line one wraps its lines at its width; the breaks it shows are never put into the text.
bool text_edit_multiline(Ui& ui, std::string& text, const TextEdit& options = {});
bool text_edit_singleline(Ui& ui, std::string& text, const TextEdit& options = {});

// A progress bar, `fraction` in 0..1, `width` points wide, with the text on it.
void progress_bar(Ui& ui, float fraction, float width, std::string_view text);

// ---------------------------------------------------------------------------------------------
// Painter: a rectangle allocated in the layout that senses hovering only (no clicks or drags).
// Everything painted is clipped to the rectangle.

struct Painter {
    Rect rect{};
    bool hovered = false;
    std::optional<Vec2> pointer{};  // the pointer position while hovered, in screen points
    ToolkitContext* context = nullptr;
    void* draw_list = nullptr;
};

enum class Anchor : std::uint8_t { LeftTop, CenterTop, LeftCenter, Center, CenterBottom };

Painter allocate_painter(Ui& ui, Vec2 size);
void fill_rect(const Painter& p, Rect rect, float radius, Color color);
// The stroke lies inside the rectangle.
void stroke_rect(const Painter& p, Rect rect, float radius, Stroke stroke);
void line(const Painter& p, Vec2 a, Vec2 b, Stroke stroke);
void circle_filled(const Painter& p, Vec2 center, float radius, Color color);
// Text placed so that its anchor point lies at `pos`. A style without colour paints the look's
// text colour.
void text(const Painter& p, Vec2 pos, Anchor anchor, std::string_view text,
          const TextStyle& style = {});

// ---------------------------------------------------------------------------------------------
// Panels of the whole window, in this order per frame: the side panel takes the full height on
// the left; the bottom panel spans the rest of the width, as high as its content (at least
// `min_height`); the central panel fills what remains. The side and bottom panels draw a
// separator on their inner edge in the look's non-interactive stroke. Panels are not resizable.

void side_panel_left(ToolkitContext& ctx, std::string_view id, float width, const Frame& frame,
                     Body body);
void bottom_panel(ToolkitContext& ctx, std::string_view id, float min_height, const Frame& frame,
                  Body body);
void central_panel(ToolkitContext& ctx, const Frame& frame, Body body);

// ---------------------------------------------------------------------------------------------
// The look

struct WidgetVisuals {
    Color bg_fill{};       // fill of frames: drag values, sliders, check boxes
    Color weak_bg_fill{};  // fill of buttons and selectable labels
    Stroke bg_stroke{};    // outline
    Stroke fg_stroke{};    // check mark, slider grab
    float corner_radius = 0;
};

// How the record lands in the library's style:
//   override_text_color (or the preset's text)  -> text
//   panel_fill                                  -> window and child backgrounds
//   window_fill                                 -> pop-up backgrounds (combo lists, tooltips)
//   extreme_bg_color                            -> text editor fill, scroll bar track
//   faint_bg_color                              -> alternate rows of striped grids
//   selection_bg                                -> selected selectables, text selection,
//                                                  progress fill, active headers
//   hyperlink_color                             -> kept only (nothing draws links)
//   noninteractive.bg_stroke                    -> borders and separators
//   inactive / hovered / active .bg_fill        -> frame fill, plain / hovered / active
//   inactive / hovered / active .weak_bg_fill   -> button fill, plain / hovered / active
//   hovered.weak_bg_fill                        -> hovered headers and selectables
//   inactive.fg_stroke                          -> check mark and slider grab
//   inactive.corner_radius                      -> frame, grab and button rounding;
//   noninteractive.corner_radius                -> window, child and pop-up rounding
struct Visuals {
    std::optional<Color> override_text_color{};
    Color text_color{};  // the preset's text when no override is set
    Color weak_text_color{};
    Color panel_fill{};
    Color window_fill{};
    Color extreme_bg_color{};
    Color faint_bg_color{};
    Color selection_bg{};
    Color hyperlink_color{};
    WidgetVisuals noninteractive{}, inactive{}, hovered{}, active{}, open{};
};

Visuals dark_visuals();
// The fill of a selected selectable under the pointer: the selection colour, brightened.
Color selected_hover_fill(const Visuals& visuals);
void set_visuals(ToolkitContext& ctx, const Visuals& visuals);
Visuals visuals(const ToolkitContext& ctx);

struct Spacing {
    Vec2 item_spacing{8, 3};
    Vec2 button_padding{4, 1};
    Vec2 interact_size{40, 18};  // the least size of an interactive widget
};

Spacing spacing(const ToolkitContext& ctx);
void set_spacing(ToolkitContext& ctx, const Spacing& spacing);

// ---------------------------------------------------------------------------------------------
// Fonts

struct FontData {
    std::span<const std::uint8_t> bytes{};  // a TrueType font already judged usable
    std::shared_ptr<const void> owner{};    // keeps `bytes` alive; none for built-in data
    int index = 0;                          // face index in a collection
};

// Font data wrapped in shared storage.
FontData font_data_from_bytes(std::vector<std::uint8_t> bytes);

struct FontDefinitions {
    std::map<std::string, FontData> font_data{};
    // Per family the fonts in order: the first serves each glyph it has, the later ones fill in.
    std::map<Family, std::vector<std::string>> families{};
};

// The built-in set: "DejaVuSans" for the proportional, "DejaVuSansMono" for the monospace family.
FontDefinitions default_font_definitions();

// Bakes every family at every size the window draws and makes them current. Call it outside a
// frame (the shell's creator runs before the first). Fonts that still fail to bake give way to the
// built-in set. A size that is not baked is drawn with the nearest baked one.
void install_fonts(ToolkitContext& ctx, const FontDefinitions& definitions);

// Whether the installed fonts came out of the bake drawable: every printable ASCII character
// has a glyph with a positive advance whose box lies inside the atlas, and every letter and
// digit left ink in it. A font can pass every check of its file and still bake into glyphs
// piled on one another or drawn as nothing.
bool baked_fonts_look_sound(ToolkitContext& ctx);

}  // namespace chirpex::ui
