// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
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

// SIGTERM and SIGINT reach the window through the handlers of its own library, which only note
// them for the window's loop, and that loop waits while a dialog runs. So while a dialog is
// open, a handler of ours goes first: it tells the dialog's loop through a pipe, which closes
// the dialog as cancelled, and then hands the signal on to the handler it stood in for, so that
// the window ends as it would have without a dialog.
constexpr std::array<int, 2> kEndingSignals{SIGTERM, SIGINT};

// The dialogs run one at a time on the window's thread; the handler reads these.
std::array<struct sigaction, kEndingSignals.size()> previous_actions{};
volatile sig_atomic_t wake_fd = -1;
volatile sig_atomic_t defaulted_signal = 0;  // caught where the default action was in force

void hand_on(int signal, siginfo_t* info, void* context) {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        if (kEndingSignals[i] != signal) continue;
        const struct sigaction& previous = previous_actions[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0) {
            previous.sa_sigaction(signal, info, context);
        } else if (previous.sa_handler == SIG_DFL) {
            defaulted_signal = signal;
        } else if (previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signal);
        }
    }
}

void on_ending_signal(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (wake_fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(wake_fd, &byte, 1);
    }
    hand_on(signal, info, context);
    errno = saved_errno;
}

gboolean close_on_signal(gint fd, GIOCondition /*condition*/, gpointer dialog) {
    unsigned char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
    // The chooser may have a dialog of its own open over it (the question before replacing a
    // file), which runs a loop of its own: every dialog on screen is answered Cancel first.
    GList* windows = gtk_window_list_toplevels();
    g_list_foreach(
        windows, [](gpointer window, gpointer) { g_object_ref(window); }, nullptr);
    for (GList* item = windows; item != nullptr; item = item->next) {
        auto* widget = static_cast<GtkWidget*>(item->data);
        if (GTK_IS_DIALOG(widget) && gtk_widget_get_visible(widget) != FALSE) {
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
        }
    }
    g_list_free_full(windows, g_object_unref);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
    return G_SOURCE_CONTINUE;
}

// For the life of one dialog. A signal whose earlier disposition was the default one is raised
// again once that disposition is back, to end the program as it would have.
class EndingSignalsCloseDialog {
  public:
    explicit EndingSignalsCloseDialog(GtkNativeDialog* dialog) {
        if (!g_unix_open_pipe(pipe_.data(), FD_CLOEXEC, nullptr)) return;
        g_unix_set_fd_nonblocking(pipe_[0], TRUE, nullptr);
        g_unix_set_fd_nonblocking(pipe_[1], TRUE, nullptr);
        watch_ = g_unix_fd_add(pipe_[0], G_IO_IN, close_on_signal, dialog);
        wake_fd = pipe_[1];
        struct sigaction action {};
        action.sa_sigaction = on_ending_signal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            ::sigaction(kEndingSignals[i], nullptr, &previous_actions[i]);
            if (previous_actions[i].sa_handler == SIG_IGN) continue;
            installed_[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
        }
    }
    ~EndingSignalsCloseDialog() {
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            if (installed_[i]) ::sigaction(kEndingSignals[i], &previous_actions[i], nullptr);
        }
        wake_fd = -1;
        if (watch_ != 0) g_source_remove(watch_);
        for (const int fd : pipe_) {
            if (fd >= 0) ::close(fd);
        }
        if (const int signal = defaulted_signal; signal != 0) {
            defaulted_signal = 0;
            ::raise(signal);
        }
    }
    EndingSignalsCloseDialog(const EndingSignalsCloseDialog&) = delete;
    EndingSignalsCloseDialog& operator=(const EndingSignalsCloseDialog&) = delete;

  private:
    std::array<int, 2> pipe_{-1, -1};
    guint watch_ = 0;
    std::array<bool, kEndingSignals.size()> installed_{};
};

std::optional<std::filesystem::path> run_dialog(GtkFileChooserNative* dialog) {
    std::optional<std::filesystem::path> chosen;
    const EndingSignalsCloseDialog signals(GTK_NATIVE_DIALOG(dialog));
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

// GTK draws without GL, and finds its fonts where the desktop keeps them.
bool failure_box(const std::string& title, const std::string& text) {
    if (!gtk_started()) return false;
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    while (gtk_events_pending() != FALSE) gtk_main_iteration();
    return true;
}

}  // namespace

}  // namespace chirpex

extern "C" [[gnu::visibility("default")]] void chirpex_dialog_entries(
    chirpex::DialogEntries* entries) {
    static_assert(std::is_same_v<decltype(&chirpex_dialog_entries), chirpex::DialogsEntry>);
    entries->open_file = chirpex::open_file;
    entries->save_file = chirpex::save_file;
    entries->failure_box = chirpex::failure_box;
}
