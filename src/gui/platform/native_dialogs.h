// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's own open and save dialogs. Both block until the dialog is closed; a dialog that
// cannot be shown counts as cancelled.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace chirpex {

struct FileFilter {
    std::string name;       // "WAV audio"
    std::string extension;  // "wav", without the dot
};

// Any file, or only files with the filter's extension (letters in either case).
std::optional<std::filesystem::path> native_open_file(const std::optional<FileFilter>& filter);

// Asks before replacing an existing file.
std::optional<std::filesystem::path> native_save_file(const FileFilter& filter,
                                                      const std::string& suggested_name);

#ifndef _WIN32
// Shows `text` in the desktop's message box titled `title` and waits until the user closes it,
// where a display can be reached: a window that could not open (no OpenGL 3, for instance) may
// still have reached one, and the box needs no GL. False, showing nothing, where none can. (On
// Windows the program's entry shows its own box: program_os.h.)
bool native_failure_box(const std::string& title, const std::string& text);
#endif

}  // namespace chirpex
