// SPDX-License-Identifier: GPL-2.0-or-later
// A multi-line text field whose text can be selected and copied but not changed: it shows what
// the caller hands it in this frame and nothing typed.
#pragma once

#include <string_view>

#include "gui/toolkit/toolkit.h"

namespace chirpex::ui {

// `options.hint` is not drawn; `options.id` must be set, as the text has no lasting address.
void read_only_text_multiline(Ui& ui, std::string_view text, const TextEdit& options);

}  // namespace chirpex::ui
