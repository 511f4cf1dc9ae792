// SPDX-License-Identifier: GPL-2.0-or-later
#include "file_io.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "file_io_os.h"
#include "large_memory.h"

namespace chirpex {

namespace {

// How much a read of a file without a known size takes at first.
constexpr std::size_t kFirstReadBytes = 64 * 1024;

}  // namespace

// Joins the path and the platform's message for `error` as "path: message", the form every read
// and write failure here takes.
std::string io_error_text(const std::string& path, const std::error_code& error) {
    return path + ": " + error.message();
}

// Leaves `other` empty so that its destructor releases nothing.
FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        // The block held now is released before `other`'s is taken, so a move onto a full
        // FileBytes does not leak it.
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

FileBytes::~FileBytes() {
    release();
}

void FileBytes::release() noexcept {
    // The block is given back with `capacity_`, the length it was allocated with, not with
    // `size_`, the bytes actually read.
    if (data_ != nullptr) release_large(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

// Reads into one block until end of file, until `most` bytes are held, or until `worth_reading`
// declines. The block grows by doubling. A result one byte longer than `max_bytes` tells the
// caller the input went past the limit. Example: `max_bytes` 10 and a 100-byte regular file give
// `most` 11 and a block of 11. One read fills it, and the loop stops with 11 bytes.
Result<FileBytes> read_opened_file(
    InputFile& file, std::uint64_t max_bytes,
    const std::function<bool(std::span<const std::uint8_t>)>& worth_reading) {
    const std::string& path = file.path();

    // Never more than one byte past the limit, so that an endless input ends.
    const std::uint64_t most = max_bytes == kNoReadLimit ? max_bytes : max_bytes + 1;
    // A regular file is read into one block of its size; pipes, devices and files that report
    // no size grow as they are read.
    std::uint64_t wanted = file.regular_size() > 0 ? file.regular_size() : kFirstReadBytes;
    wanted = std::min(wanted, most);
    // A start this large is reported as not enough memory rather than attempted.
    if (wanted > SIZE_MAX / 2)
        return Error{io_error_text(path, std::make_error_code(std::errc::not_enough_memory))};

    FileBytes out;
    // At least one byte, so the first read always has room.
    out.capacity_ = static_cast<std::size_t>(std::max<std::uint64_t>(wanted, 1));
    out.data_ = static_cast<std::uint8_t*>(allocate_large(out.capacity_));
    for (;;) {
        if (out.size_ == out.capacity_) {
            if (out.size_ >= most) break;
            // Usually the file's end, found without growing the block.
            std::uint8_t probe;
            // A one-byte probe finds the end of a file that held exactly its reported size without
            // doubling the block.
            Result<std::size_t> more = file.read({&probe, 1});
            if (!more) return std::move(more).take_error();
            if (*more == 0) break;
            // The file held more than it said, or has no size: grow by doubling.
            const std::size_t grown = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::uint64_t{out.capacity_} * 2, most));
            auto* bigger = static_cast<std::uint8_t*>(allocate_large(grown));
            std::memcpy(bigger, out.data_, out.size_);
            release_large(out.data_, out.capacity_);
            out.data_ = bigger;
            out.capacity_ = grown;
            // The probed byte fits because `grown` exceeds `size_`: `size_` is below `most` here,
            // and twice the capacity is larger still.
            out.data_[out.size_++] = probe;
            continue;
        }
        Result<std::size_t> got = file.read({out.data_ + out.size_, out.capacity_ - out.size_});
        if (!got) return std::move(got).take_error();
        if (*got == 0) break;
        out.size_ += *got;
        // After each read `worth_reading` sees every byte read so far; a refusal ends the read
        // early with those bytes as the result.
        if (worth_reading && !worth_reading(out.bytes())) break;
    }
    return out;
}

Result<FileBytes> read_file_bytes(
    const std::string& path, std::uint64_t max_bytes,
    const std::function<bool(std::span<const std::uint8_t>)>& worth_reading,
    const std::function<bool(std::uint64_t)>& worth_starting) {
    Result<InputFile> file = InputFile::open(path);
    if (!file) return std::move(file).take_error();
    // A declined start reads nothing and returns an empty FileBytes, not an error.
    if (worth_starting && !worth_starting(file->regular_size())) return FileBytes{};
    return read_opened_file(*file, max_bytes, worth_reading);
}

Result<FileBytes> read_regular_file_bytes(
    const std::string& path, std::uint64_t max_bytes,
    const std::function<bool(std::span<const std::uint8_t>)>& worth_reading) {
    Result<InputFile> file = InputFile::open(path, true);
    if (!file) return std::move(file).take_error();
    return read_opened_file(*file, max_bytes, worth_reading);
}

Result<ByteList> read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    Result<FileBytes> file = read_file_bytes(path, max_bytes);
    if (!file) return std::move(file).take_error();
    const std::span<const std::uint8_t> bytes = file->bytes();
    // Copies the bytes out; the large block is released when `file` goes out of scope.
    return ByteList(bytes.begin(), bytes.end());
}

Status write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    Result<OutputFile> file = OutputFile::create(path);
    if (!file) return std::move(file).take_error();
    // A failed write returns before `commit`, so the result is `commit`'s status only when every
    // byte was written.
    if (Status written = file->write(bytes); !written) return written;
    return file->commit();
}

}  // namespace chirpex
