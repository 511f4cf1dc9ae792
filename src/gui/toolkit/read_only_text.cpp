// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/read_only_text.h"

#include <imgui.h>
// after imgui.h, which it needs
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::ui {

void read_only_text_multiline(Ui& ui, std::string_view text, const TextEdit& options) {
    place(ui);
    const std::string id = "##" + std::string(options.id);
    // The library's read-only mode still selects and copies; an editable field would keep what
    // was typed in its own buffer while focused and show that instead of the caller's text.
    std::string shown(text);
    ImGui::PushFont(font_for(ui.context, options.style.family, resolved_size(options.style)));
    ImGui::PushStyleColor(ImGuiCol_Text, to_vec4(text_color(ui.context, options.style)));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, to_vec4(layer(*ui.context).visuals.extreme_bg_color));
    const float width = options.width ? *options.width : -FLT_MIN;
    const float height =
        ImGui::GetTextLineHeight() * static_cast<float>(std::max(options.rows, 1)) +
        ImGui::GetStyle().FramePadding.y * 2;
    ImGui::InputTextMultiline(id.c_str(), &shown, ImVec2(width, height),
                              ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
    record_widget(ui.context, WidgetKind::TextEdit, {}, shown, true, false, true);
    if (!shown.empty()) record_text(ui.context, shown, options.style);
}

}  // namespace chirpex::ui
