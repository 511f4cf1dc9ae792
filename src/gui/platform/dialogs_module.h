// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's dialogs as a module of their own beside the program, loaded at the first
// dialog: the dialog toolkit's libraries then cost the window's start nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "gui/platform/native_dialogs.h"

namespace chirpex {

struct DialogEntries {
    std::optional<std::filesystem::path> (*open_file)(const std::optional<FileFilter>& filter);
    std::optional<std::filesystem::path> (*save_file)(const FileFilter& filter,
                                                      const std::string& suggested_name);
    bool (*failure_box)(const std::string& title, const std::string& text);
};

inline constexpr const char* kDialogsEntry = "chirpex_dialog_entries";
// Fills in the module's dialogs.
using DialogsEntry = void (*)(DialogEntries* entries);

}  // namespace chirpex
