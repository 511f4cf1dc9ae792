// SPDX-License-Identifier: GPL-2.0-or-later
// The calls of whole-file reading that differ between operating systems, shared by the portable
// reader (file_io.cpp) and one implementation per platform (file_io_<platform>.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "codec/result.h"

namespace chirpex {

// What a platform handle is set to when it names no open file.
inline constexpr std::intptr_t kNoHandle = -1;

// A file open for reading, closed with the object. Move-only.
class InputFile {
  public:
    // Errors are "{path}: {reason}".
    static Result<InputFile> open(const std::string& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // A regular file's size as it was when opened; 0 for anything else (pipes, devices), whose
    // size is found only by reading.
    std::uint64_t regular_size() const { return regular_size_; }

    // Reads at most `into.size()` bytes and gives how many came, 0 at the end of the file.
    // An interrupted read is tried again.
    Result<std::size_t> read(std::span<std::uint8_t> into);

  private:
    InputFile(std::string path, std::intptr_t handle, std::uint64_t regular_size)
        : path_(std::move(path)), handle_(handle), regular_size_(regular_size) {}

    std::string path_;      // for error texts
    std::intptr_t handle_;  // the platform's descriptor or handle, kNoHandle once moved from
    std::uint64_t regular_size_;
};

}  // namespace chirpex
