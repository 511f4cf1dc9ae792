// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/edit_history.h"

#include <utility>

namespace chirpex::ui {

namespace {

// Enough for a long session of typing, and a bound on what a few pastes of large texts keep.
constexpr std::size_t kMaxSteps = 1000;
constexpr std::size_t kMaxBytes = 64U << 20U;

void trim(EditHistory& history) {
    while (!history.undo.empty() &&
           (history.undo.size() + history.redo.size() > kMaxSteps || history.bytes > kMaxBytes)) {
        history.bytes -= history.undo.front().text.size();
        history.undo.pop_front();
    }
}

}  // namespace

void record_edit(EditHistory& history, EditPoint before) {
    for (const EditPoint& step : history.redo) history.bytes -= step.text.size();
    history.redo.clear();
    history.bytes += before.text.size();
    history.undo.push_back(std::move(before));
    trim(history);
}

std::optional<EditPoint> undo_edit(EditHistory& history, EditPoint now) {
    if (history.undo.empty()) return std::nullopt;
    EditPoint back = std::move(history.undo.back());
    history.undo.pop_back();
    history.bytes += now.text.size();
    history.bytes -= back.text.size();
    history.redo.push_back(std::move(now));
    return back;
}

std::optional<EditPoint> redo_edit(EditHistory& history, EditPoint now) {
    if (history.redo.empty()) return std::nullopt;
    EditPoint forward = std::move(history.redo.back());
    history.redo.pop_back();
    history.bytes += now.text.size();
    history.bytes -= forward.text.size();
    history.undo.push_back(std::move(now));
    return forward;
}

}  // namespace chirpex::ui
