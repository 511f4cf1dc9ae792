// SPDX-License-Identifier: GPL-2.0-or-later
// Shows one native dialog and prints what it returned, for tests that drive it on a display.
//   dialog_probe open [FILTER_NAME EXTENSION]
//   dialog_probe save FILTER_NAME EXTENSION SUGGESTED_NAME
#include <cstdio>
#include <optional>
#include <string>

#include "gui/platform/native_dialogs.h"

int main(int argc, char** argv) {
    using chirpex::FileFilter;
    const std::string verb = argc > 1 ? argv[1] : "";
    std::optional<std::filesystem::path> chosen;
    if (verb == "open" && (argc == 2 || argc == 4)) {
        std::optional<FileFilter> filter;
        if (argc == 4) filter = FileFilter{argv[2], argv[3]};
        chosen = chirpex::native_open_file(filter);
    } else if (verb == "save" && argc == 5) {
        chosen = chirpex::native_save_file(FileFilter{argv[2], argv[3]}, argv[4]);
    } else {
        std::fputs(
            "usage: dialog_probe open [FILTER_NAME EXTENSION]\n"
            "       dialog_probe save FILTER_NAME EXTENSION SUGGESTED_NAME\n",
            stderr);
        return 2;
    }
    if (chosen) {
        // As UTF-8 everywhere: Windows keeps the path as UTF-16.
        const std::u8string path = chosen->u8string();
        std::printf("chosen %.*s\n", static_cast<int>(path.size()),
                    reinterpret_cast<const char*>(path.data()));
    } else {
        std::printf("cancelled\n");
    }
    return 0;
}
