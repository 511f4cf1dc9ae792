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

namespace {

// Takes the last point of `from`, leaving `now` on `to` in its place.
template <class From, class To>
std::optional<EditPoint> step_back(EditHistory& history, From& from, To& to, EditPoint now) {
    if (from.empty()) return std::nullopt;
    EditPoint taken = std::move(from.back());
    from.pop_back();
    history.bytes += now.text.size();
    history.bytes -= taken.text.size();
    to.push_back(std::move(now));
    return taken;
}

}  // namespace

std::optional<EditPoint> undo_edit(EditHistory& history, EditPoint now) {
    return step_back(history, history.undo, history.redo, std::move(now));
}

std::optional<EditPoint> redo_edit(EditHistory& history, EditPoint now) {
    return step_back(history, history.redo, history.undo, std::move(now));
}

}  // namespace chirpex::ui
