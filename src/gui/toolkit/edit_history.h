// SPDX-License-Identifier: GPL-2.0-or-later
// The undo and redo steps of a text editor, kept as the texts themselves: the wrapping editor lays
// its text out anew after each edit, so steps recorded against one layout would land on the wrong
// characters of the next.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace chirpex::ui {

struct EditPoint {
    std::string text;
    std::size_t cursor = 0;  // byte offset into the text
};

struct EditHistory {
    std::deque<EditPoint> undo;   // oldest first
    std::vector<EditPoint> redo;  // the next redo last
    std::size_t bytes = 0;        // text bytes held in both
};

// Notes the text as it was before an edit; what could be redone is dropped. The oldest steps go
// once the history holds too many steps or bytes.
void record_edit(EditHistory& history, EditPoint before);

// The text to go back to (or forward to) from `now`, which becomes the step the other way; none
// when there is no step.
std::optional<EditPoint> undo_edit(EditHistory& history, EditPoint now);
std::optional<EditPoint> redo_edit(EditHistory& history, EditPoint now);

}  // namespace chirpex::ui
