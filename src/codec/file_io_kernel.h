// SPDX-License-Identifier: GPL-2.0-or-later
// The output writer's calls that only some POSIX systems have, one implementation per system
// (file_io_linux.cpp). Each says through its result and errno what it could not do, so that the
// portable writer (file_io_posix.cpp) falls back to what every POSIX system offers.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace chirpex {

// A new file without a name in the open folder, open for reading and writing with `mode`; -1
// with errno where the system or the folder's file system makes none. Unless `never_named`,
// only one that name_unnamed_file can name later is made.
int open_unnamed_file(int folder, mode_t mode, bool never_named);

// Gives a file made by open_unnamed_file the name `name` in the open folder; false with errno
// (EEXIST when the name is taken).
bool name_unnamed_file(int fd, int folder, const char* name);

// The path under which the system opened the file on `fd`, links resolved; none when it cannot
// say (the file was deleted, or the system keeps no such record).
std::optional<std::string> path_of_open_file(int fd);

// The descriptor that the path names by its spelling (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N); -1 for any other path. Whether that descriptor is open is not looked at.
int descriptor_named_by(const std::string& path);

// Whether the open folder keeps every name once given (append-only or immutable), so that a
// temporary name put there could never be taken away again.
bool folder_keeps_names(int folder);

// Gives the file `to` the extended attributes of the file `from` (ACLs among them), and takes
// from it those the folder gave it that `from` lacks; false with errno when one cannot be given.
// What belongs to the old contents rather than to the file is never carried.
bool carry_attributes(int from, int to);

// For the tests of the fallback: with false, open_unnamed_file fails as on a system that has
// no unnamed files. Process-wide.
void allow_unnamed_files(bool allowed);

}  // namespace chirpex
