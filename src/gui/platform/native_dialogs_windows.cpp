// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's common item dialogs, through COM.
// windows.h first: the shell's headers build on it.
// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on

#include <string>

#include "codec/wide_text.h"
#include "gui/platform/native_dialogs.h"

namespace chirpex {

namespace {

// One COM interface, released when it goes.
template <class Interface>
struct ComRef {
    Interface* p = nullptr;

    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p != nullptr) p->Release();
    }
};

// COM on the calling thread (the window's), apartment-threaded as the shell's dialogs need it,
// for as long as one dialog runs. A thread that had it started already (S_FALSE) still owes the
// matching uninitialise.
struct ComApartment {
    bool started = false;

    ComApartment()
        : started(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (started) CoUninitialize();
    }
};

// The filter's name and pattern, kept alive while the dialog refers to them. The shell matches
// names without regard to case, so one pattern covers "a.WAV" too.
struct WideFilter {
    std::wstring name;
    std::wstring pattern;

    explicit WideFilter(const FileFilter& filter)
        : name(to_wide(filter.name)), pattern(L"*." + to_wide(filter.extension)) {}
    COMDLG_FILTERSPEC entry() const { return {name.c_str(), pattern.c_str()}; }
};

bool add_options(IFileDialog* dialog, FILEOPENDIALOGOPTIONS wanted) {
    FILEOPENDIALOGOPTIONS options = 0;
    return SUCCEEDED(dialog->GetOptions(&options)) &&
           SUCCEEDED(dialog->SetOptions(options | wanted));
}

bool set_filter(IFileDialog* dialog, const WideFilter& filter) {
    const COMDLG_FILTERSPEC entry = filter.entry();
    return SUCCEEDED(dialog->SetFileTypes(1, &entry)) && SUCCEEDED(dialog->SetFileTypeIndex(1));
}

// Shows the dialog over the window and gives the chosen file's path, or nothing when the user
// cancelled or the dialog failed.
std::optional<std::filesystem::path> run_dialog(IFileDialog* dialog) {
    // Owned by the window, which stays inert behind it until it closes.
    if (FAILED(dialog->Show(GetActiveWindow()))) return std::nullopt;
    ComRef<IShellItem> item;
    if (FAILED(dialog->GetResult(&item.p)) || item.p == nullptr) return std::nullopt;
    PWSTR wide = nullptr;
    if (FAILED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &wide)) || wide == nullptr) {
        return std::nullopt;
    }
    const std::string utf8 = from_wide(wide);
    CoTaskMemFree(wide);
    // Built from UTF-8, never from a narrow string, which libstdc++ would read in the ANSI code
    // page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::optional<std::filesystem::path> native_open_file(const std::optional<FileFilter>& filter) {
    const ComApartment apartment;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
        return std::nullopt;
    }
    if (!add_options(dialog.p, FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST)) return std::nullopt;
    if (filter && !set_filter(dialog.p, WideFilter(*filter))) return std::nullopt;
    return run_dialog(dialog.p);
}

std::optional<std::filesystem::path> native_save_file(const FileFilter& filter,
                                                      const std::string& suggested_name) {
    const ComApartment apartment;
    ComRef<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
        return std::nullopt;
    }
    // A read-only file is refused in the dialog, where the user can still pick another name,
    // rather than by the write after it.
    if (!add_options(dialog.p, FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN)) {
        return std::nullopt;
    }
    const WideFilter wide_filter(filter);
    if (!set_filter(dialog.p, wide_filter)) return std::nullopt;
    // A name typed without an extension gets the filter's.
    if (FAILED(dialog.p->SetDefaultExtension(to_wide(filter.extension).c_str()))) {
        return std::nullopt;
    }
    if (FAILED(dialog.p->SetFileName(to_wide(suggested_name).c_str()))) return std::nullopt;
    return run_dialog(dialog.p);
}

}  // namespace chirpex
