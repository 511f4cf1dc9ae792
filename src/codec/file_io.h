// Whole-file reading and writing for the commands, with errors as "{path}: {reason}".
#pragma once

#include <span>
#include <string>
#include <system_error>

#include "codec/bits.h"
#include "codec/result.h"

namespace chirpex {

std::string io_error_text(const std::string& path, const std::error_code& error);

Result<ByteList> read_whole_file(const std::string& path);

// Creates the file or replaces its contents.
Status write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace chirpex
