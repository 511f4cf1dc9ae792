// SPDX-License-Identifier: GPL-2.0-or-later
// The widgets: labels, buttons, selectables, check boxes, sliders, drag values, text editors and
// progress bars.
#include <imgui.h>
// after imgui.h, which it needs
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "gui/toolkit/text_wrap.h"
#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::ui {

// A character beyond the 16-bit range would reach the editors as U+FFFD and be lost from the
// user's text.
static_assert(sizeof(ImWchar) == 4, "the GUI library must be built with 32-bit characters");

namespace {

const Visuals& look(const Ui& ui) {
    return layer(*ui.context).visuals;
}

// Pushes a font and a text colour for the scope.
class FontScope {
  public:
    FontScope(const Ui& ui, const TextStyle& style) {
        ImGui::PushFont(font_for(ui.context, style.family, resolved_size(style)));
        ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(text_color(ui.context, style)));
    }
    ~FontScope() {
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

template <class T>
void format_value(char (&shown)[64], const char* format, T value) {
    if constexpr (std::is_same_v<T, std::uint64_t>) {
        std::snprintf(shown, sizeof shown, format, static_cast<unsigned long long>(value));
    } else {
        std::snprintf(shown, sizeof shown, format, value);
    }
}

// As wide as the value's text, so that a row of values and labels reads as one line rather than
// a column of full-width fields; the 4 keeps the last digit off the frame's edge, and 1.5 frame
// heights keep a one-digit value wide enough to grab.
float compact_width(const char* shown) {
    const ImGuiStyle& style = ImGui::GetStyle();
    return std::max(ImGui::GetFrameHeight() * 1.5F,
                    ImGui::CalcTextSize(shown).x + style.FramePadding.x * 2 + 4);
}

template <class T>
bool drag_scalar(Ui& ui, T& value, ImGuiDataType type, float speed, T lo, T hi,
                 const char* format) {
    place(ui);
    const T before = value;
    char shown[64];
    format_value(shown, format, value);
    ImGui::PushID(&value);
    ImGui::SetNextItemWidth(compact_width(shown));
    ImGui::DragScalar("##drag", type, &value, speed, &lo, &hi, format,
                      ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopID();
    // The library does not hold a range whose ends are equal; hold every range here (a range
    // given backwards holds at its upper end rather than failing).
    value = std::min(std::max(value, lo), hi);
    format_value(shown, format, value);
    record_widget(ui.context, WidgetKind::DragValue, {}, shown);
    return value != before;
}

// What the wrapping editor's callback works with in one frame.
struct WrapEdit {
    std::string* text = nullptr;
    LayerState::WrappedEditor* editor = nullptr;  // its shown copy is the one the library holds
    float width = 0;
    ImFont* font = nullptr;
    float scale = 1;
};

WrappedText wrap_for(const WrapEdit& edit, std::string_view text) {
    // The library's editor measures a line as the sum of its characters' advances.
    return wrap_text(text, edit.width, [&edit](char32_t c) {
        if (c == U'\r') return 0.0F;
        return edit.font->GetCharAdvance(static_cast<ImWchar>(c)) * edit.scale;
    });
}

void replace_shown(ImGuiInputTextCallbackData* data, const std::string& shown) {
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown.data(), shown.data() + shown.size());
}

bool pressed(ImGuiKey_ key) {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key));
}

// Runs in every frame in which the editor is active: an edit of the shown copy is carried back to
// the text, undo and redo are done on the text, a step of the cursor that crossed only a break of
// the layout goes on over the next character, and the copy is laid out again for the new text and
// the current width.
int wrap_callback(ImGuiInputTextCallbackData* data) {
    auto& edit = *static_cast<WrapEdit*>(data->UserData);
    LayerState::WrappedEditor& editor = *edit.editor;
    const WrappedText& held = editor.held;
    const std::string_view buffer(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    const auto position = [](int p) { return static_cast<std::size_t>(std::max(p, 0)); };
    std::size_t cursor = position(data->CursorPos);
    std::size_t selection_start = position(data->SelectionStart);
    std::size_t selection_end = position(data->SelectionEnd);
    const ImGuiIO& io = ImGui::GetIO();
    const bool undo = io.KeyCtrl && !io.KeyShift && pressed(ImGuiKey_Z);
    const bool redo = io.KeyCtrl && ((!io.KeyShift && pressed(ImGuiKey_Y)) ||
                                     (io.KeyShift && pressed(ImGuiKey_Z)));
    // Set when the text changed: the cursor's place in the new text.
    std::optional<std::size_t> text_cursor;
    if (editor.history_text != *edit.text) editor.history = {};
    const bool word_key = io.KeyCtrl && !io.KeyAlt && !io.KeySuper;
    const std::size_t before = text_position(held, editor.cursor);
    if (buffer != held.shown) {
        const bool forward = pressed(ImGuiKey_Delete);
        Unwrapped result = unwrap_edit(held, buffer, cursor, forward);
        if (word_key && pressed(ImGuiKey_Backspace) && !editor.selection) {
            // The library removed the word back to where it thinks the word starts, which may be
            // a break of the layout inside it.
            result.cursor = word_start(*edit.text, before, false);
            result.text = *edit.text;
            result.text.erase(result.cursor, before - result.cursor);
        }
        record_edit(editor.history, {*edit.text, before});
        *edit.text = std::move(result.text);
        text_cursor = result.cursor;
    } else if (undo || redo) {
        EditPoint now{*edit.text, text_position(held, cursor)};
        std::optional<EditPoint> point = undo ? undo_edit(editor.history, std::move(now))
                                              : redo_edit(editor.history, std::move(now));
        if (point) {
            *edit.text = std::move(point->text);
            text_cursor = point->cursor;
        }
    } else if ((pressed(ImGuiKey_LeftArrow) || pressed(ImGuiKey_RightArrow)) &&
               !(editor.selection && !io.KeyShift)) {
        // (Without Shift, a key that ends a selection puts the cursor at one of its ends.) A word
        // move goes by the words of the text, which the layout's breaks do not end.
        const std::size_t moved =
            word_key
                ? shown_position(held, word_start(*edit.text, before, pressed(ImGuiKey_RightArrow)))
                : cursor_step(held, editor.cursor, cursor);
        if (selection_end == cursor) selection_end = moved;
        if (selection_start == cursor) selection_start = moved;
        cursor = moved;
    }
    if (editor.history_text != *edit.text) editor.history_text = *edit.text;

    WrappedText wrapped = wrap_for(edit, *edit.text);
    if (text_cursor) {
        cursor = selection_start = selection_end = shown_position(wrapped, *text_cursor);
    } else if (wrapped.shown != buffer) {
        // The same text laid out otherwise (the width changed): the same places in it.
        cursor = shown_position(wrapped, text_position(held, cursor));
        selection_start = shown_position(wrapped, text_position(held, selection_start));
        selection_end = shown_position(wrapped, text_position(held, selection_end));
    }
    if (wrapped.shown != buffer) replace_shown(data, wrapped.shown);
    editor.held = std::move(wrapped);
    data->CursorPos = static_cast<int>(cursor);
    data->SelectionStart = static_cast<int>(selection_start);
    data->SelectionEnd = static_cast<int>(selection_end);
    editor.cursor = cursor;
    editor.selection = selection_start != selection_end;
    return 0;
}

// While the wrapping editor runs, the library's copy and cut go through here: what reaches the
// clipboard is the selected part of the text, not of its shown copy with the layout's breaks.
struct WrapClipboard {
    const WrappedText* held = nullptr;
    ImGuiID editor = 0;
    void (*set)(void*, const char*) = nullptr;
    const char* (*get)(void*) = nullptr;
    void* user = nullptr;
};

void set_clipboard_text(void* user, const char* copied) {
    const auto& clipboard = *static_cast<const WrapClipboard*>(user);
    const ImGuiInputTextState* state = ImGui::GetInputTextState(clipboard.editor);
    if (state == nullptr || state->CurLenA != static_cast<int>(clipboard.held->shown.size())) {
        clipboard.set(clipboard.user, copied);
        return;
    }
    // The library copies the selection, or everything when nothing is selected.
    const bool selection = state->Stb.select_start != state->Stb.select_end;
    const int begin = selection ? std::min(state->Stb.select_start, state->Stb.select_end) : 0;
    const int end =
        selection ? std::max(state->Stb.select_start, state->Stb.select_end) : state->CurLenW;
    const ImWchar* wide = state->TextW.Data;
    const auto bytes = [wide](int chars) {
        return static_cast<std::size_t>(ImTextCountUtf8BytesFromStr(wide, wide + chars));
    };
    const std::string text = text_of(*clipboard.held, bytes(begin), bytes(end));
    clipboard.set(clipboard.user, text.c_str());
}

const char* get_clipboard_text(void* user) {
    const auto& clipboard = *static_cast<const WrapClipboard*>(user);
    return clipboard.get != nullptr ? clipboard.get(clipboard.user) : nullptr;
}

// Routes the clipboard through WrapClipboard for the scope.
class WrapClipboardScope {
  public:
    WrapClipboardScope(const WrappedText& held, ImGuiID editor) {
        ImGuiIO& io = ImGui::GetIO();
        clipboard_ = {&held, editor, io.SetClipboardTextFn, io.GetClipboardTextFn,
                      io.ClipboardUserData};
        if (clipboard_.set == nullptr) return;
        io.SetClipboardTextFn = set_clipboard_text;
        io.GetClipboardTextFn = get_clipboard_text;
        io.ClipboardUserData = &clipboard_;
    }
    ~WrapClipboardScope() {
        if (clipboard_.set == nullptr) return;
        ImGuiIO& io = ImGui::GetIO();
        io.SetClipboardTextFn = clipboard_.set;
        io.GetClipboardTextFn = clipboard_.get;
        io.ClipboardUserData = clipboard_.user;
    }
    WrapClipboardScope(const WrapClipboardScope&) = delete;
    WrapClipboardScope& operator=(const WrapClipboardScope&) = delete;

  private:
    WrapClipboard clipboard_;
};

bool text_edit(Ui& ui, std::string& text, const TextEdit& options, bool multiline) {
    place(ui);
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string id = options.id.empty() ? "##edit" : "##" + std::string(options.id);
    if (options.id.empty()) ImGui::PushID(&text);
    bool changed = false;
    std::string shown_copy;
    {
        FontScope font(ui, options.style);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(look(ui).extreme_bg_color));
        const float width = options.width ? *options.width : -FLT_MIN;
        if (multiline) {
            const float height =
                ImGui::GetTextLineHeight() * static_cast<float>(std::max(options.rows, 1)) +
                style.FramePadding.y * 2;
            const std::string before = text;
            const float outer =
                width > 0 ? width : ImGui::CalcItemSize(ImVec2(width, height), 0, 0).x;
            WrapEdit edit;
            edit.text = &text;
            // The lane of a scroll bar stays free, so that lines do not change when one appears,
            // and so does the room of a cursor after the last character.
            edit.width = std::max(1.0F, outer - style.FramePadding.x * 2 - style.ScrollbarSize - 1);
            edit.font = ImGui::GetFont();
            edit.scale = ImGui::GetFontSize() / edit.font->FontSize;
            const ImGuiID editor = ImGui::GetID(id.c_str());
            LayerState::WrappedEditor& wrapped = layer(*ui.context).wrapped_editors[editor];
            WrappedText& held = wrapped.held;
            // An editor not in use takes the text as it stands, laid out at the current width.
            if (ImGui::GetActiveID() != editor) {
                held = wrap_for(edit, text);
                wrapped.initial = held;
            }
            edit.editor = &wrapped;
            std::string shown = held.shown;
            {
                const WrapClipboardScope clipboard(held, editor);
                // Undo and redo are the callback's: the library's steps refer to a layout.
                ImGui::InputTextMultiline(id.c_str(), &shown, ImVec2(width, height),
                                          ImGuiInputTextFlags_CallbackAlways |
                                              ImGuiInputTextFlags_CallbackEdit |
                                              ImGuiInputTextFlags_NoUndoRedo,
                                          wrap_callback, &edit);
            }
            // Escape puts back what the editor took in, without a callback.
            if (shown != held.shown && shown == wrapped.initial.shown) {
                text = text_of(wrapped.initial, 0, wrapped.initial.shown.size());
                held = wrapped.initial;
            }
            changed = text != before;
            shown_copy = held.shown;
        } else {
            ImGui::SetNextItemWidth(width);
            changed = ImGui::InputText(id.c_str(), &text);
        }
        ImGui::PopStyleColor();
        if (text.empty() && !options.hint.empty()) {
            const ImVec2 at(ImGui::GetItemRectMin().x + style.FramePadding.x,
                            ImGui::GetItemRectMin().y + style.FramePadding.y);
            ImGui::GetWindowDrawList()->AddText(at, to_u32(look(ui).weak_text_color),
                                                options.hint.data(),
                                                options.hint.data() + options.hint.size());
        }
    }
    if (options.id.empty()) ImGui::PopID();
    record_widget(ui.context, WidgetKind::TextEdit, options.hint, text, true, false, multiline);
    if (recording(ui.context)) ui.context->recorder->widgets.back().shown = std::move(shown_copy);
    if (!text.empty()) {
        record_text(ui.context, text, options.style);
    } else if (!options.hint.empty()) {
        record_text(ui.context, options.hint, TextStyle{look(ui).weak_text_color, 0, {}});
    }
    return changed;
}

}  // namespace

void label(Ui& ui, std::string_view text, const TextStyle& style) {
    place(ui);
    {
        FontScope font(ui, style);
        if (ui.layout == Layout::Horizontal) ImGui::AlignTextToFramePadding();
        // A wrap position of 0 is the right edge of the work area: in a table cell, the cell's.
        // A label in a row wraps there too, so that what follows a long text (a path and its
        // size) stays inside the region instead of running out of sight.
        const bool wrap = ui.layout != Layout::Grid || ui.placed == ui.wrap_column;
        if (wrap) ImGui::PushTextWrapPos(0.0F);
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        if (wrap) ImGui::PopTextWrapPos();
    }
    record_widget(ui.context, WidgetKind::Label, text);
    record_text(ui.context, text, style);
}

bool button(Ui& ui, std::string_view text, bool enabled, std::string_view hover_text) {
    place(ui);
    const std::string name(text);
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::Button(name.c_str());
    if (!enabled) ImGui::EndDisabled();
    record_widget(ui.context, WidgetKind::Button, text, {}, enabled);
    record_text(ui.context, text, {});
    if (!hover_text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        const std::string hover(hover_text);
        ImGui::SetTooltip("%s", hover.c_str());
        record_text(ui.context, hover_text, {});
    }
    return pressed;
}

bool selectable(Ui& ui, std::string_view text, bool selected) {
    place(ui);
    const std::string name(text);
    const ImVec2 size(
        ImGui::CalcTextSize(name.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2,
        ImGui::GetFrameHeight());
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5F, 0.5F));
    // The library fills a hovered or pressed selectable with the hover colour whether it is
    // selected or not, which would hide the selection exactly while the pointer rests on it; a
    // selected one is drawn a little brighter instead.
    const int pushed = selected ? 2 : 0;
    if (selected) {
        const ImVec4 brighter = to_vec4(selected_hover_fill(look(ui)));
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, brighter);
        ImGui::PushStyleColor(ImGuiCol_HeaderActive, brighter);
    }
    const bool clicked = ImGui::Selectable(name.c_str(), selected, 0, size);
    ImGui::PopStyleColor(pushed);
    ImGui::PopStyleVar();
    record_widget(ui.context, WidgetKind::Selectable, text, {}, true, selected);
    record_text(ui.context, text, {});
    return clicked;
}

bool checkbox(Ui& ui, std::string_view text, bool& value) {
    place(ui);
    const std::string name(text);
    const bool changed = ImGui::Checkbox(name.c_str(), &value);
    record_widget(ui.context, WidgetKind::Checkbox, text, {}, true, value);
    record_text(ui.context, text, {});
    return changed;
}

bool slider_u32(Ui& ui, std::uint32_t& value, std::uint32_t lo, std::uint32_t hi,
                std::string_view text) {
    place(ui);
    const std::uint32_t before = value;
    const std::string name(text);
    // A fixed width rather than the row's rest, so that the label stays beside the slider and the
    // grab moves the same distance per step at every column width.
    ImGui::SetNextItemWidth(140);
    ImGui::SliderScalar(name.c_str(), ImGuiDataType_U32, &value, &lo, &hi, "%u",
                        ImGuiSliderFlags_AlwaysClamp);
    value = std::min(std::max(value, lo), hi);
    record_widget(ui.context, WidgetKind::Slider, text, std::to_string(value));
    record_text(ui.context, text, {});
    return value != before;
}

bool drag_f64(Ui& ui, double& value, double speed, double lo, double hi, int max_decimals) {
    const double before = value;
    const std::string format = "%." + std::to_string(std::clamp(max_decimals, 0, 15)) + "f";
    drag_scalar<double>(ui, value, ImGuiDataType_Double, static_cast<float>(speed), lo, hi,
                        format.c_str());
    if (std::isnan(value)) value = std::isnan(before) ? lo : before;
    return value != before;
}

bool drag_u32(Ui& ui, std::uint32_t& value, float speed, std::uint32_t lo, std::uint32_t hi) {
    return drag_scalar<std::uint32_t>(ui, value, ImGuiDataType_U32, speed, lo, hi, "%u");
}

bool drag_u64(Ui& ui, std::uint64_t& value, float speed, std::uint64_t lo, std::uint64_t hi) {
    static_assert(sizeof(std::uint64_t) == sizeof(ImU64));
    return drag_scalar<std::uint64_t>(ui, value, ImGuiDataType_U64, speed, lo, hi, "%llu");
}

bool text_edit_multiline(Ui& ui, std::string& text, const TextEdit& options) {
    return text_edit(ui, text, options, true);
}

bool text_edit_singleline(Ui& ui, std::string& text, const TextEdit& options) {
    return text_edit(ui, text, options, false);
}

void progress_bar(Ui& ui, float fraction, float width, std::string_view text) {
    place(ui);
    const std::string overlay(text);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(look(ui).extreme_bg_color));
    ImGui::ProgressBar(std::clamp(fraction, 0.0F, 1.0F), ImVec2(width, 0), overlay.c_str());
    ImGui::PopStyleColor();
    record_widget(ui.context, WidgetKind::ProgressBar, text, std::to_string(fraction));
    record_text(ui.context, text, {});
}

}  // namespace chirpex::ui
