// SPDX-License-Identifier: GPL-2.0-or-later
#include "wav_file.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "fault.h"
#include "file_io_os.h"

namespace chirpex {

namespace {

// The chunk walk asks for many small pieces (8-byte chunk headers, fmt bodies) that mostly lie
// together near the start: one read of this size answers most of them.
constexpr std::size_t kWalkReadBytes = 64 * 1024;

// The ranges the chunk walk asks for, served from one block read ahead of them, or from a
// block of their own when they are larger.
class WalkReader {
  public:
    WalkReader(const InputFile& file, std::uint64_t file_size) : file_(file), size_(file_size) {}

    Result<std::span<const std::uint8_t>> operator()(std::uint64_t offset, std::size_t length) {
        if (offset < block_offset_ || offset + length > block_offset_ + block_.size()) {
            const std::uint64_t wanted = std::max<std::uint64_t>(length, kWalkReadBytes);
            block_.resize(static_cast<std::size_t>(std::min(wanted, size_ - offset)));
            block_offset_ = offset;
            if (Status read = file_.read_at(offset, block_); !read) {
                block_.clear();
                return std::move(read).take_error();
            }
        }
        return std::span<const std::uint8_t>(block_).subspan(
            static_cast<std::size_t>(offset - block_offset_), length);
    }

  private:
    const InputFile& file_;
    std::uint64_t size_;
    std::vector<std::uint8_t> block_;
    std::uint64_t block_offset_ = 0;
};

// One worker's frames, read into a block that it reuses for every frame.
class FileFrameSamples final : public FrameSamples {
  public:
    FileFrameSamples(std::shared_ptr<const InputFile> file, const WavLayout& layout)
        : file_(std::move(file)),
          format_(layout.format),
          width_(sample_bytes(layout.format)),
          data_offset_(layout.data_offset),
          sample_count_(layout.sample_count()) {}

    Status load(std::uint64_t first, std::size_t count) override {
        if (first > sample_count_ || count > sample_count_ - first) {
            throw InternalFault("a frame lies outside the data chunk");
        }
        const std::size_t size = count * width_;
        if (size > capacity_) {
            // Left unwritten: the read fills it, and zeroing it first would be one more pass
            // over every page of it.
            block_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            capacity_ = size;
        }
        bytes_ = std::span<std::uint8_t>(block_.get(), size);
        return file_->read_at(data_offset_ + first * width_, bytes_);
    }

    void widen(std::size_t offset, std::size_t stride, std::size_t count,
               double* out) const override {
        widen_samples(format_, bytes_, offset, stride, count, out);
    }

  private:
    std::shared_ptr<const InputFile> file_;
    SampleFormat format_;
    std::size_t width_;
    std::uint64_t data_offset_;
    std::uint64_t sample_count_;
    std::unique_ptr<std::uint8_t[]> block_;
    std::size_t capacity_ = 0;
    // The loaded frame's bytes, at the start of block_.
    std::span<std::uint8_t> bytes_;
};

}  // namespace

Result<WavFileSource> open_wav_file(InputFile file) {
    auto shared = std::make_shared<const InputFile>(std::move(file));
    const std::uint64_t size = shared->regular_size();
    Result<WavLayout> layout = [&] {
        WalkReader reader(*shared, size);
        return read_wav_layout(size, std::ref(reader));
    }();
    if (!layout) return std::move(layout).take_error();
    WavFileSource source{std::move(*layout), {}};
    WavLayout samples_layout = source.layout;
    samples_layout.header.reset();
    source.frames = [shared, samples_layout] {
        return std::unique_ptr<FrameSamples>(
            std::make_unique<FileFrameSamples>(shared, samples_layout));
    };
    return source;
}

}  // namespace chirpex
