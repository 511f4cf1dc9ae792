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

#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::ui {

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

bool text_edit(Ui& ui, std::string& text, const TextEdit& options, bool multiline) {
    place(ui);
    const ImGuiStyle& style = ImGui::GetStyle();
    const std::string id = options.id.empty() ? "##edit" : "##" + std::string(options.id);
    if (options.id.empty()) ImGui::PushID(&text);
    bool changed = false;
    {
        FontScope font(ui, options.style);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(look(ui).extreme_bg_color));
        const float width = options.width ? *options.width : -FLT_MIN;
        if (multiline) {
            const float height =
                ImGui::GetTextLineHeight() * static_cast<float>(std::max(options.rows, 1)) +
                style.FramePadding.y * 2;
            changed = ImGui::InputTextMultiline(id.c_str(), &text, ImVec2(width, height));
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
        const bool wrap = ui.layout == Layout::Vertical;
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
    return pressed && enabled;
}

bool selectable(Ui& ui, std::string_view text, bool selected) {
    place(ui);
    const std::string name(text);
    const ImVec2 size(
        ImGui::CalcTextSize(name.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2,
        ImGui::GetFrameHeight());
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5F, 0.5F));
    const bool clicked = ImGui::Selectable(name.c_str(), selected, 0, size);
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
