// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/chosen_file_reads.h"

#include <cstdint>
#include <string>
#include <system_error>

#include "codec/encoder.h"
#include "codec/file_io.h"
#include "codec/plan.h"
#include "codec/wav.h"

namespace chirpex {

namespace {

// The bytes that say whether a file is a WAV file: "RIFF", the size, "WAVE".
constexpr std::uint64_t kWavIdBytes = 12;

// Only regular files are read; one known to be longer than `max_bytes` is refused before a
// byte of it is read.
Result<ByteList> read_bounded(const std::filesystem::path& path, std::uint64_t max_bytes,
                              const std::string& too_long) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) &&
        std::filesystem::file_size(path, error) > max_bytes && !error)
        return Error{too_long};
    Result<FileBytes> bytes = read_regular_file_bytes(path.string(), max_bytes);
    if (!bytes) return std::move(bytes).take_error();
    if (bytes->size() > max_bytes) return Error{too_long};  // it grew since it was looked at
    return ByteList(bytes->bytes().begin(), bytes->bytes().end());
}

}  // namespace

Result<ByteList> read_chosen_wav(const std::filesystem::path& path) {
    const std::string too_long = path.string() + ": the file is longer than a WAV file can be (" +
                                 std::to_string(kMaxWavFileBytes) + " bytes)";
    // The first 12 bytes decide whether the file can be a WAV at all; a large file that is none
    // is not read further, and the decoding says what it is not.
    Result<FileBytes> start = read_regular_file_bytes(path.string(), kWavIdBytes - 1);
    if (!start) return std::move(start).take_error();
    if (!may_be_wav(start->bytes())) return ByteList(start->bytes().begin(), start->bytes().end());
    return read_bounded(path, kMaxWavFileBytes, too_long);
}

Result<ByteList> read_chosen_message_file(const std::filesystem::path& path,
                                          const Settings& settings) {
    // The bound comes from the settings; without a plan for them, nothing can be encoded.
    const Result<FramePlan> plan = plan_for_settings(settings);
    if (!plan) return Error{plan.error()};
    const std::uint64_t max_bytes = max_message_bits(*plan) / 8;
    return read_bounded(path, max_bytes,
                        path.string() + ": the file is longer than the " +
                            std::to_string(max_bytes) + " bytes that these settings can encode");
}

}  // namespace chirpex
