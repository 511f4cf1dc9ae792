// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>

#include "gui/platform/dialogs_module.h"
#include "gui/platform/native_dialogs.h"
#include "module_files.h"
#include "program_os.h"

namespace chirpex {

namespace {

// Loaded once, at the first dialog; none when the module cannot be loaded.
const DialogEntries* dialog_entries() {
    // The lambda runs once, on the first call from any of the three functions below; a failed load
    // prints its warning that one time, and every later call gets nullptr without trying to load
    // again.
    static const std::optional<DialogEntries> entries = []() -> std::optional<DialogEntries> {
        const Result<void*> entry = load_beside_program(kDialogsModule, kDialogsEntry);
        if (!entry) {
            std::fprintf(stderr, "warning: cannot show the dialog: %s\n", entry.error().c_str());
            return std::nullopt;
        }
        DialogEntries loaded{};
        // The module's entry fills `loaded` with its function pointers, and the static copy keeps
        // them for the rest of the program.
        reinterpret_cast<DialogsEntry> (*entry)(&loaded);
        return loaded;
    }();
    return entries ? &*entries : nullptr;
}

}  // namespace

std::optional<std::filesystem::path> native_open_file(const std::optional<FileFilter>& filter) {
    const DialogEntries* entries = dialog_entries();
    // With no module the dialog counts as cancelled, as the header promises.
    return entries != nullptr ? entries->open_file(filter) : std::nullopt;
}

std::optional<std::filesystem::path> native_save_file(const FileFilter& filter,
                                                      const std::string& suggested_name) {
    const DialogEntries* entries = dialog_entries();
    return entries != nullptr ? entries->save_file(filter, suggested_name) : std::nullopt;
}

bool native_failure_box(const std::string& title, const std::string& text) {
    const DialogEntries* entries = dialog_entries();
    // False covers both cases: no module, or a module whose box could not start.
    return entries != nullptr && entries->failure_box(title, text);
}

}  // namespace chirpex
