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
    friend Result<FileBytes> read_file_bytes(
        const std::string& path, std::uint64_t max_bytes,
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
// whose start already rules it out need not be read to its end).
Result<FileBytes> read_file_bytes(
    const std::string& path, std::uint64_t max_bytes = kNoReadLimit,
    const std::function<bool(std::span<const std::uint8_t>)>& worth_reading = {});
Result<ByteList> read_whole_file(const std::string& path, std::uint64_t max_bytes = kNoReadLimit);

// A file that is either written whole or left as it was. A regular file (or the file that a
// symbolic link names, or a new one) is written under a temporary name in its folder, made
// durable and only then renamed over the target, keeping the target's permissions; anything
// else (a terminal, a pipe, /dev/stdout) is written directly. Move-only.
class OutputFile {
  public:
    static Result<OutputFile> create(const std::string& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Without a commit, the temporary file is removed and the target stays as it was.
    ~OutputFile();

    Status write(std::span<const std::uint8_t> bytes);
    // Makes the written bytes the target's contents.
    Status commit();

  private:
    // The platform's handles and names; each platform's file_io unit defines it.
    struct State;
    explicit OutputFile(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

// Creates the file or replaces its contents, as OutputFile does.
Status write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace chirpex
