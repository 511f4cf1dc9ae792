// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/ui_driver.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <string>

#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::test {

namespace {

constexpr float frame_seconds = 1.0F / 60.0F;

// Clicks, double clicks, drags and typing all aim at this point of a widget's recorded rectangle.
ui::Vec2 center_of(const ui::WidgetRecord& w) {
    return w.rect.center();
}

// Baking the default fonts takes long next to a test's frames, so the drivers of one test
// process share one atlas with them; it is never freed.
struct SharedFonts {
    // Created by the first driver and handed to every later ImGui context, so the fonts baked into
    // it are reused by later drivers.
    ImFontAtlas* atlas = nullptr;
    // Copied into each later driver's layer state together with `definitions`, so that fonts
    // resolve without baking again.
    std::vector<ui::BakedFont> baked;  // empty: the atlas holds no usable default set
    ui::FontDefinitions definitions;
};

// The function-local static lives for the whole test process, which is what lets drivers created
// one after another find the fonts baked by the first.
SharedFonts& shared_fonts() {
    static SharedFonts fonts;
    return fonts;
}

// Font data is matched by the address of its bytes, not by their content. A set that holds equal
// bytes in other storage therefore counts as non-default, and the shared cache is dropped.
bool is_default_set(const ui::FontDefinitions& d) {
    const ui::FontDefinitions defaults = ui::default_font_definitions();
    if (d.families != defaults.families || d.font_data.size() != defaults.font_data.size()) {
        return false;
    }
    for (const auto& [name, data] : defaults.font_data) {
        const auto it = d.font_data.find(name);
        if (it == d.font_data.end() || it->second.bytes.data() != data.bytes.data()) return false;
    }
    return true;
}

// Indexes the array by the enumerator's value, so WidgetKind must count up from zero in exactly
// this order with no more than these eleven kinds.
std::string kind_name(ui::WidgetKind kind) {
    static constexpr const char* names[] = {
        "label",     "button",       "selectable", "checkbox", "slider", "drag value",
        "text edit", "progress bar", "collapsing", "combo",    "painter"};
    return names[static_cast<int>(kind)];
}

}  // namespace

// Saves whichever ImGui context was current, then creates and switches to this driver's own
// context on the shared atlas. Every call that follows acts on that context.
UiDriver::UiDriver(ui::Vec2 display)
    : context_(std::make_shared<ToolkitContext>()),
      repaints_(std::make_shared<std::atomic<int>>(0)) {
    previous_ = ImGui::GetCurrentContext();
    SharedFonts& shared = shared_fonts();
    if (shared.atlas == nullptr) shared.atlas = IM_NEW(ImFontAtlas)();
    imgui_ = ImGui::CreateContext(shared.atlas);
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {display.x, display.y};
    io.DeltaTime = frame_seconds;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // No platform back end: the driver's key codes are the library's own.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;

    // The lambda captures its own copy of the shared counter, so counting keeps working while a
    // job holds the context after the driver is gone.
    auto repaints = repaints_;
    context_->request_repaint = [repaints] { repaints->fetch_add(1); };
    // Captures `this`; the destructor swaps in a no-op for this reason, so that a context
    // outliving the driver never writes into freed storage.
    context_->request_repaint_after = [this](std::chrono::milliseconds delay) {
        repaint_after_.push_back(delay);
    };
    context_->recorder = &recorder_;
    // First driver, or first after the cache was cleared: installing the fonts rebuilds the atlas
    // and the texture is baked. The result is then kept for the drivers that follow.
    if (shared.baked.empty()) {
        ui::install_fonts(*context_, ui::default_font_definitions());
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
        shared.baked = ui::layer(*context_).baked;
        shared.definitions = ui::layer(*context_).fonts;
    } else {
        // Later drivers reuse the baked set and set the default font themselves instead of
        // installing fonts, because installing would rebuild the shared atlas.
        ui::LayerState& state = ui::layer(*context_);
        state.baked = shared.baked;
        state.fonts = shared.definitions;
        io.FontDefault = ui::font_for(context_.get(), ui::Family::Proportional, ui::body_text_size);
    }
}

UiDriver::~UiDriver() {
    // A test that installed fonts of its own rebuilt the shared atlas.
    if (!context_->layer || !is_default_set(context_->layer->fonts)) shared_fonts().baked.clear();
    // The context may outlive the driver (a job holds it): leave it harmless.
    context_->recorder = nullptr;
    context_->request_repaint_after = [](std::chrono::milliseconds) {};
    // Dropping the layer frees this driver's per-context font state before the ImGui context goes
    // away.
    context_->layer.reset();
    ImGui::DestroyContext(imgui_);
    // Restores the context that was current at construction. It is skipped when that context has
    // the same address as the one just destroyed, so no freed context is left current.
    ImGui::SetCurrentContext(previous_ == imgui_ ? nullptr : previous_);
}

int UiDriver::repaint_requests() const {
    // Atomic, so the count can be read while other threads are still calling request_repaint.
    return repaints_->load();
}

void UiDriver::reset_repaint_counts() {
    repaints_->store(0);
    repaint_after_.clear();
}

void UiDriver::set_update(std::function<void(ToolkitContext&)> update) {
    update_ = std::move(update);
}

void UiDriver::set_card(std::function<void(ui::Ui&)> body) {
    // Runs every frame: the body is drawn inside a central panel with a default frame that fills
    // the display.
    update_ = [body = std::move(body)](ToolkitContext& ctx) {
        ui::central_panel(ctx, ui::Frame{}, [&](ui::Ui& ui) { body(ui); });
    };
}

void UiDriver::run_card(std::function<void(ui::Ui&)> body, int frames) {
    set_card(std::move(body));
    frame(frames);
}

void UiDriver::set_display_size(ui::Vec2 size) {
    ImGui::GetIO().DisplaySize = {size.x, size.y};
}

void UiDriver::run_one_frame() {
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    // Consumes the delta once and resets it, so a pause set by pause_between_clicks lasts a single
    // frame.
    io.DeltaTime = next_delta_;
    next_delta_ = frame_seconds;
    io.MousePos = {mouse_.x, mouse_.y};
    io.MouseDown[0] = mouse_down_;
    // Every character queued since the last frame arrives in this one frame.
    for (unsigned c : pending_chars_) io.AddInputCharacter(c);
    pending_chars_.clear();
    io.KeyCtrl = pending_ctrl_;
    io.KeyShift = pending_shift_;
    // All input must be written before NewFrame, because NewFrame reads it; -1 means no key is
    // pending.
    if (pending_key_ >= 0) io.KeysDown[pending_key_] = true;

    ImGui::NewFrame();
    // Cleared after NewFrame, so that last() holds only what this frame's update recorded.
    recorder_.clear();
    if (update_) update_(*context_);
    ImGui::Render();

    // The key is released after Render, so the library sees it down for exactly one frame.
    // Modifiers are likewise pending for one frame only.
    if (pending_key_ >= 0) io.KeysDown[pending_key_] = false;
    pending_key_ = -1;
    pending_ctrl_ = false;
    pending_shift_ = false;
}

// Walks every index triple of every draw list, ignoring commands and clip rectangles. All three
// vertex colours must equal `colour` exactly, and only the bounding box is tested. For example,
// the triangle (0,0), (10,0), (0,10) matches the point (9,9), although that point lies outside the
// triangle.
bool UiDriver::painted_at(ui::Vec2 point, ui::Color colour) const {
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return false;
    const ImU32 wanted = IM_COL32(colour.r, colour.g, colour.b, colour.a);
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (int i = 0; i + 2 < list->IdxBuffer.Size; i += 3) {
            ImVec2 lo{FLT_MAX, FLT_MAX};
            ImVec2 hi{-FLT_MAX, -FLT_MAX};
            bool same = true;
            for (int k = 0; k < 3; ++k) {
                const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[i + k]];
                same = same && v.col == wanted;
                lo = {std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y)};
                hi = {std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y)};
            }
            if (same && point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y) {
                return true;
            }
        }
    }
    return false;
}

void UiDriver::pause_between_clicks() {
    // Long enough that two separate clicks never make a double click.
    next_delta_ = 0.5F;
    frame();
}

void UiDriver::frame(int count) {
    for (int i = 0; i < count; ++i) run_one_frame();
}

ui::Color UiDriver::pixel(int x, int y) const {
    ImGui::SetCurrentContext(imgui_);
    const ImDrawData* data = ImGui::GetDrawData();
    unsigned char* atlas = nullptr;
    int atlas_width = 0, atlas_height = 0;
    // Solid shapes sample the atlas's white texel, so a texel's alpha scales the vertex alpha for
    // both fills and glyphs.
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&atlas, &atlas_width, &atlas_height);
    // A hair off the centre, so that a pixel centre on an edge that two triangles share is
    // counted once.
    const float px = static_cast<float>(x) + 0.5F + 1e-4F;
    const float py = static_cast<float>(y) + 0.5F + 2e-4F;
    // Twice the signed area of the triangle a, b, q. Dividing by the whole triangle's area gives
    // weights that sum to 1 and are all non-negative inside, whichever way the triangle winds.
    const auto edge = [](const ImVec2& a, const ImVec2& b, float qx, float qy) {
        return (b.x - a.x) * (qy - a.y) - (b.y - a.y) * (qx - a.x);
    };
    constexpr int kShifts[4] = {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT,
                                IM_COL32_A_SHIFT};
    const auto channel = [](ImU32 c, int shift) {
        return static_cast<float>((c >> shift) & 0xFF) / 255.0F;
    };
    float rgb[3] = {0, 0, 0};
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) continue;
            // Half-open test: a pixel centre on the right or bottom clip edge is excluded.
            if (px < cmd.ClipRect.x || py < cmd.ClipRect.y || px >= cmd.ClipRect.z ||
                py >= cmd.ClipRect.w) {
                continue;
            }
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawVert* v[3];
                for (int k = 0; k < 3; ++k) {
                    // Index triples start at the command's IdxOffset, and VtxOffset is added to
                    // each index before the vertex is looked up.
                    v[k] = &list->VtxBuffer[static_cast<int>(
                        cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i) + k])];
                }
                const float area = edge(v[0]->pos, v[1]->pos, v[2]->pos.x, v[2]->pos.y);
                // Degenerate triangles cover nothing and would divide by zero.
                if (area == 0) continue;
                float w[3] = {edge(v[1]->pos, v[2]->pos, px, py) / area,
                              edge(v[2]->pos, v[0]->pos, px, py) / area,
                              edge(v[0]->pos, v[1]->pos, px, py) / area};
                if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
                float colour[4] = {0, 0, 0, 0};
                float u = 0, t = 0;
                for (int k = 0; k < 3; ++k) {
                    for (int c = 0; c < 4; ++c) colour[c] += w[k] * channel(v[k]->col, kShifts[c]);
                    u += w[k] * v[k]->uv.x;
                    t += w[k] * v[k]->uv.y;
                }
                // Nearest texel by truncation; the clamp maps u = 1.0 to the last column instead
                // of past the row.
                const int tx = std::clamp(static_cast<int>(u * static_cast<float>(atlas_width)), 0,
                                          atlas_width - 1);
                const int ty = std::clamp(static_cast<int>(t * static_cast<float>(atlas_height)), 0,
                                          atlas_height - 1);
                const float alpha =
                    colour[3] * static_cast<float>(atlas[ty * atlas_width + tx]) / 255.0F;
                // Source-over blending onto what earlier triangles left. Starting from black, a
                // red fill at alpha 0.5 leaves rgb (0.5, 0, 0).
                for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] * (1 - alpha) + colour[c] * alpha;
            }
        }
    }
    const auto byte = [](float f) {
        // Rounds to the nearest byte, so 0.5 becomes lround(127.5) = 128.
        return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0F, 1.0F) * 255.0F));
    };
    // Alpha is always 255, because the blend is over an opaque black background.
    return {byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), 255};
}

std::vector<std::string> UiDriver::texts() const {
    std::vector<std::string> out;
    out.reserve(recorder_.texts.size());
    // The recorder is cleared each frame, so these queries see only the last frame.
    for (const ui::TextRecord& t : recorder_.texts) out.push_back(t.text);
    return out;
}

bool UiDriver::has_text(std::string_view exact) const {
    return std::any_of(recorder_.texts.begin(), recorder_.texts.end(),
                       [&](const ui::TextRecord& t) { return t.text == exact; });
}

bool UiDriver::has_text_containing(std::string_view part) const {
    return std::any_of(
        recorder_.texts.begin(), recorder_.texts.end(),
        [&](const ui::TextRecord& t) { return t.text.find(part) != std::string::npos; });
}

std::vector<ui::WidgetRecord> UiDriver::widgets(ui::WidgetKind kind) const {
    std::vector<ui::WidgetRecord> out;
    for (const ui::WidgetRecord& w : recorder_.widgets) {
        if (w.kind == kind) out.push_back(w);
    }
    return out;
}

std::optional<ui::WidgetRecord> UiDriver::find(std::string_view label,
                                               std::optional<ui::WidgetKind> kind) const {
    for (const ui::WidgetRecord& w : recorder_.widgets) {
        // Returns the first match in drawing order; a later widget with the same label and kind
        // cannot be reached by label.
        if (w.label == label && (!kind || w.kind == *kind)) return w;
    }
    return std::nullopt;
}

ui::WidgetRecord UiDriver::get(std::string_view label, std::optional<ui::WidgetKind> kind) const {
    if (auto w = find(label, kind)) return *w;
    std::string drawn;
    for (const ui::WidgetRecord& w : recorder_.widgets) {
        // Lists every widget the last frame drew, to make a failing lookup easy to diagnose.
        drawn += "\n  " + kind_name(w.kind) + " '" + w.label + "'";
    }
    ADD_FAILURE() << "no " << (kind ? kind_name(*kind) : std::string("widget")) << " '" << label
                  << "' in the last frame; it drew:" << drawn;
    // A default-constructed record, so the test can go on after the failure is recorded.
    return {};
}

std::vector<ui::PaintRecord> UiDriver::paints(ui::PaintKind kind) const {
    std::vector<ui::PaintRecord> out;
    for (const ui::PaintRecord& p : recorder_.paints) {
        if (p.kind == kind) out.push_back(p);
    }
    return out;
}

void UiDriver::hover(ui::Vec2 point, int frames) {
    mouse_ = point;
    frame(frames);
}

void UiDriver::move_away(int frames) {
    // The same off-display point the pointer starts at, so nothing is hovered.
    hover({-1000, -1000}, frames);
}

void UiDriver::click_at(ui::Vec2 point) {
    mouse_ = point;
    // The pause frame already has the pointer at the point, so the widget is hovered before the
    // press. Its 0.5 s delta keeps this click from pairing with an earlier one.
    pause_between_clicks();
    mouse_down_ = true;
    frame();
    mouse_down_ = false;
    // The release frame and one more; last() is the frame after the release.
    frame(2);
}

void UiDriver::click(std::string_view label, std::optional<ui::WidgetKind> kind) {
    const auto w = find(label, kind);
    if (!w) {
        get(label, kind);  // reports what was drawn
        return;
    }
    click(*w);
}

void UiDriver::click(const ui::WidgetRecord& widget) {
    click_at(center_of(widget));
}

void UiDriver::double_click_at(ui::Vec2 point) {
    mouse_ = point;
    pause_between_clicks();
    // Both press and release pairs come 1/60 s apart, so the library counts them as a double
    // click.
    for (int i = 0; i < 2; ++i) {
        mouse_down_ = true;
        frame();
        mouse_down_ = false;
        frame();
    }
    frame();
}

void UiDriver::queue_text(std::string_view text) {
    // UTF-8 to code points, as the platform delivers characters.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length, and the mask keeps its payload bits. For "é"
        // (0xC3 0xA9) the length is 2 and the mask is 0x1F, so cp = 0x03 and then (0x03 << 6) |
        // 0x29 = 0xE9. A sequence cut short at the end of the text keeps only the bits read so
        // far.
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        unsigned cp = length == 1 ? byte : byte & (0x3FU >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
        }
        pending_chars_.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    // One frame delivers the characters and a second lets the widget show them.
    frame(2);
}

void UiDriver::type_into(const ui::WidgetRecord& widget, std::string_view text) {
    click(widget);
    queue_text(text);
}

void UiDriver::press_key(int imgui_key, bool ctrl, bool shift) {
    // KeyMap is the identity here, so the pending key is the code itself. The second frame sees
    // the key released.
    pending_key_ = ImGui::GetIO().KeyMap[imgui_key];
    pending_ctrl_ = ctrl;
    pending_shift_ = shift;
    frame();
    frame();
}

void UiDriver::press(Key key, bool ctrl, bool shift) {
    // Indexed by Key's value, so the order must match the enum's. The static_assert checks only
    // the count.
    static constexpr ImGuiKey_ codes[] = {
        ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow,   ImGuiKey_DownArrow,
        ImGuiKey_Home,      ImGuiKey_End,        ImGuiKey_Backspace, ImGuiKey_Delete,
        ImGuiKey_Escape,    ImGuiKey_Enter,      ImGuiKey_A,         ImGuiKey_Y,
        ImGuiKey_Z,
    };
    static_assert(std::size(codes) == static_cast<std::size_t>(Key::Z) + 1);
    press_key(codes[static_cast<std::size_t>(key)], ctrl, shift);
}

void UiDriver::paste(std::string_view text) {
    ImGui::SetCurrentContext(imgui_);
    // Set on this driver's context; Ctrl+V then makes the focused widget read it back.
    ImGui::SetClipboardText(std::string(text).c_str());
    press_key(ImGuiKey_V, true);
}

void UiDriver::replace_text(const ui::WidgetRecord& widget, std::string_view text, bool enter) {
    click(widget);
    // Ctrl+A selects everything and Delete removes it. Empty text therefore just clears the field.
    press_key(ImGuiKey_A, true);
    press_key(ImGuiKey_Delete);
    if (!text.empty()) queue_text(text);
    if (enter) press_key(ImGuiKey_Enter);
}

void UiDriver::type_value(const ui::WidgetRecord& widget, std::string_view number) {
    // A double click switches the drag value into text entry; a single click would not.
    double_click_at(center_of(widget));
    press_key(ImGuiKey_A, true);
    press_key(ImGuiKey_Delete);
    queue_text(number);
    press_key(ImGuiKey_Enter);
    // One extra frame after Enter lets the committed value show.
    frame();
}

void UiDriver::drag(const ui::WidgetRecord& widget, float dx) {
    const ui::Vec2 start = center_of(widget);
    mouse_ = start;
    pause_between_clicks();
    mouse_down_ = true;
    frame();
    // Moves at most 10 points per frame. dx = 25 gives ceil(2.5) = 3 steps, at about 8.3, 16.7 and
    // 25 points. dx = 0 gives one step that stays in place.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(dx) / 10)));
    for (int i = 1; i <= steps; ++i) {
        mouse_ = {start.x + dx * static_cast<float>(i) / static_cast<float>(steps), start.y};
        frame();
    }
    mouse_down_ = false;
    frame(2);
}

}  // namespace chirpex::test
