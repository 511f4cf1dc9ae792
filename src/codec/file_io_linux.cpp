// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "file_io_kernel.h"

namespace chirpex {

namespace {

std::atomic<bool> unnamed_files_allowed{true};

std::string descriptor_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The names of the extended attributes of an open file; none where the file system keeps none.
std::optional<std::vector<std::string>> attribute_names(int fd) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::vector<std::string>{};
            return std::nullopt;
        }
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;  // attributes were added meanwhile
        if (got < 0) return std::nullopt;
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const std::size_t end = list.find('\0', at);
            names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
}

// The security label is the policy's to give to a new file in the folder. Capabilities are
// granted to the contents that someone vetted (the system drops them on every write for that
// reason), and the integrity records describe the old contents: none of them is ours to copy.
bool carried(const std::string& name) {
    return name != "security.selinux" && name != "security.capability" && name != "security.ima" &&
           name != "security.evm";
}

bool copy_attribute(int from, int to, const std::string& name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        return ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
    }
}

// The number at the end of `path` after `prefix`, or -1.
int number_after(std::string_view path, std::string_view prefix) {
    if (!path.starts_with(prefix) || path.size() == prefix.size()) return -1;
    path.remove_prefix(prefix.size());
    int fd = -1;
    const auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), fd);
    if (error != std::errc{} || end != path.data() + path.size()) return -1;
    return fd;
}

}  // namespace

int open_unnamed_file(int folder, mode_t mode, bool never_named) {
    if (!unnamed_files_allowed.load()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd =
        ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | (never_named ? O_EXCL : 0), mode);
    if (fd < 0 || never_named) return fd;
    // Naming it later goes through its descriptor's link under /proc, which must be there.
    struct stat own {};
    struct stat linked {};
    if (::fstat(fd, &own) == 0 && ::stat(descriptor_path(fd).c_str(), &linked) == 0 &&
        own.st_ino == linked.st_ino && own.st_dev == linked.st_dev)
        return fd;
    ::close(fd);
    errno = EOPNOTSUPP;
    return -1;
}

bool name_unnamed_file(int fd, int folder, const char* name) {
    return ::linkat(AT_FDCWD, descriptor_path(fd).c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0;
}

std::optional<std::string> path_of_open_file(int fd) {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(descriptor_path(fd).c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    // Anything else (" (deleted)", a pipe's "pipe:[…]") names no place in the tree; the caller
    // checks that the name still leads to the file.
    if (!path.starts_with('/')) return std::nullopt;
    return path;
}

int descriptor_named_by(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (const int fd = number_after(path, prefix); fd >= 0) return fd;
    }
    return number_after(path, "/proc/" + std::to_string(::getpid()) + "/fd/");
}

bool folder_keeps_names(int folder) {
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) return false;  // no such flags here
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

bool carry_attributes(int from, int to) {
    const std::optional<std::vector<std::string>> old_names = attribute_names(from);
    const std::optional<std::vector<std::string>> new_names = attribute_names(to);
    if (!old_names || !new_names) return false;
    // What the folder gave the new file (a default ACL) but the old file did not have.
    for (const std::string& name : *new_names) {
        if (!carried(name) ||
            std::find(old_names->begin(), old_names->end(), name) != old_names->end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0) return false;
    }
    for (const std::string& name : *old_names) {
        if (carried(name) && !copy_attribute(from, to, name)) return false;
    }
    return true;
}

void allow_unnamed_files(bool allowed) {
    unnamed_files_allowed.store(allowed);
}

}  // namespace chirpex
