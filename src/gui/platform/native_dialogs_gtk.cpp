// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtk/gtk.h>

#include <cctype>
#include <type_traits>

#include "gui/platform/dialogs_module.h"
#include "gui/platform/native_dialogs.h"

namespace chirpex {

namespace {

bool gtk_started() {
    // GTK would otherwise switch the whole process to the user's locale, and the window's
    // number fields would then print and read decimal commas.
    static const bool started = [] {
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return started;
}

// "*.[wW][aA][vV]" for "wav": file systems keep the case a file was named with.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) != 0) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

void add_filter(GtkFileChooser* chooser, const FileFilter& filter) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(filter.extension).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
}

std::optional<std::filesystem::path> run_dialog(GtkFileChooserNative* dialog) {
    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(dialog);
    // Without a main loop of its own the dialog would stay on screen until GTK runs again.
    while (gtk_events_pending() != FALSE) gtk_main_iteration();
    return chosen;
}

std::optional<std::filesystem::path> open_file(const std::optional<FileFilter>& filter) {
    if (!gtk_started()) return std::nullopt;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    if (filter) add_filter(GTK_FILE_CHOOSER(dialog), *filter);
    return run_dialog(dialog);
}

std::optional<std::filesystem::path> save_file(const FileFilter& filter,
                                               const std::string& suggested_name) {
    if (!gtk_started()) return std::nullopt;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filter(chooser, filter);
    gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    return run_dialog(dialog);
}

}  // namespace

}  // namespace chirpex

extern "C" [[gnu::visibility("default")]] void chirpex_dialog_entries(
    chirpex::DialogEntries* entries) {
    static_assert(std::is_same_v<decltype(&chirpex_dialog_entries), chirpex::DialogsEntry>);
    entries->open_file = chirpex::open_file;
    entries->save_file = chirpex::save_file;
}
