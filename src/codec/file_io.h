// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-file reading and writing for the front ends, with errors as "{path}: {reason}".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "codec/bits.h"
#include "codec/result.h"

namespace chirpex {

std::string io_error_text(const std::string& path, const std::error_code& error);

inline constexpr std::uint64_t kNoReadLimit = UINT64_MAX;

class InputFile;  // file_io_os.h

// A file's bytes, read whole into memory that faults cheaply. Move-only.
class FileBytes {
  public:
    FileBytes() = default;
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

  private:
    friend Result<FileBytes> read_opened_file(
        InputFile& file, std::uint64_t max_bytes,
        const std::function<bool(std::span<const std::uint8_t>)>& worth_reading);
    void release() noexcept;

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The whole file, or only its first max_bytes + 1 bytes when it holds more: a caller that gets
// more than max_bytes knows the file is too long without reading an endless one to its end.
// A regular file is read in one piece of its own size. `worth_reading`, when given, sees the
// bytes read so far after every read and ends the reading early by returning false (an input
// whose start already rules it out need not be read to its end). `worth_starting`, when given,
// sees the size of the opened file (0 when it is no regular file, or empty) before anything is
// read, and returning false gives no bytes at all (a regular file's size may already rule it
// out). The file is opened once, so a pipe's writer is not lost between the two looks.
Result<FileBytes> read_file_bytes(
    const std::string& path, std::uint64_t max_bytes = kNoReadLimit,
    const std::function<bool(std::span<const std::uint8_t>)>& worth_reading = {},
    const std::function<bool(std::uint64_t)>& worth_starting = {});
// As read_file_bytes, but only a regular file is read: anything else (a pipe nobody writes, an
// endless device) fails with "{path}: not a regular file" without waiting, for a reader that
// must not be held up.
Result<FileBytes> read_regular_file_bytes(
    const std::string& path, std::uint64_t max_bytes = kNoReadLimit,
    const std::function<bool(std::span<const std::uint8_t>)>& worth_reading = {});
Result<ByteList> read_whole_file(const std::string& path, std::uint64_t max_bytes = kNoReadLimit);

// The file at a path, created or given new contents. Where it can, it replaces the file whole:
// the new contents go into a new file in the target's folder (one without a name until it is
// complete, where the system has those), made durable and then renamed over the target, which
// readers therefore see old or new and never in part. A replacement keeps what the file is: its
// owner and group, permissions (set-ID bits only with the owner kept) and extended attributes
// (ACLs among them), but never what was granted to or vouches for the old contents (file
// capabilities, integrity records). What is decided by what the path names, as the system
// resolves it once, not by its spelling:
//
//   replaced: a regular file with one link, whose owner, group, permissions and attributes the
//             new file can take; a path that names nothing yet.
//   in place: anything that is no regular file (a terminal, a pipe, a device), a file with more
//             than one link, a file whose owner, group or attributes cannot be given to a new
//             file (someone else's file that we may write), and any file in a folder that
//             refuses new names (by its permissions, a read-only file system, or because it
//             keeps every name once given: append-only).
//   through the descriptor: a name of one that the process holds (/dev/stdout, /dev/fd/N,
//             /proc/self/fd/N); a regular file is written in place from the descriptor's
//             position (what lay past it is replaced), or appended to where it appends.
//   refused:  a file that may not be written ("Permission denied"), as writing in place would
//             refuse it; a symbolic link to nothing; a new file that cannot be made for any
//             other reason than the folder's refusal (no space, inode, descriptor or memory).
//
// A file written in place is only opened by create(), so that nothing changes before the first
// write; from then until the commit, its old contents wait in a copy without a name and come
// back on a failure, on destruction without a commit and when the process ends by a signal.
// Move-only.
class OutputFile {
  public:
    static Result<OutputFile> create(const std::string& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Without a commit, the new file is removed and a replaced target stays as it was.
    ~OutputFile();

    Status write(std::span<const std::uint8_t> bytes);
    // Makes the written bytes the target's contents.
    Status commit();
    // The last write failed because the target is a pipe whose reader has left.
    bool reader_left() const;

  private:
    // The platform's handles and names; each platform's file_io unit defines it.
    struct State;
    explicit OutputFile(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

// Removes the named temporary files of outputs not yet complete and gives files written in place
// their old contents back. Safe in a signal handler and before _Exit; for a process that is
// ending, since the outputs cannot be completed afterwards.
void remove_unfinished_outputs() noexcept;

// Creates the file or replaces its contents, as OutputFile does.
Status write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace chirpex
