// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as a WAV file on disk, read the way decode reads a regular file: the chunk
// walk through its read-ahead block, then the samples a frame's worth at a time. It must agree
// with the reader of bytes in memory, error for error and sample for sample, and the whole
// decode command over the same file must end in a result or an error.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "codec/decoder.h"
#include "codec/file_io_os.h"
#include "codec/wav.h"
#include "codec/wav_file.h"
#include "fuzz_check.h"

namespace {

// One anonymous file for the whole run, rewritten for each input: a name in /proc/self/fd
// opens it as the regular file that decode streams from.
class ScratchFile {
  public:
    ScratchFile() : fd_(memfd_create("read_wav_file_fuzz", 0)) {
        check(fd_ >= 0, "an anonymous file can be made");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    const std::string& hold(const std::uint8_t* data, std::size_t size) {
        check(ftruncate(fd_, 0) == 0, "the scratch file empties");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t wrote = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            check(wrote > 0, "the scratch file takes the input");
            done += static_cast<std::size_t>(wrote);
        }
        return path_;
    }

  private:
    int fd_;
    std::string path_;
};

// Reads every sample through one worker's FrameSamples in pieces of `piece` samples, reusing
// its block as a worker does, and checks each against the reader of bytes in memory.
void check_samples(const chirpex::WavFileSource& source, const chirpex::WavAudio& whole,
                   std::size_t piece) {
    const std::unique_ptr<chirpex::FrameSamples> frames = source.frames();
    const std::uint64_t count = source.layout.sample_count();
    std::vector<double> widened;
    for (std::uint64_t first = 0; first < count; first += piece) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece, count - first));
        check(frames->load(first, length).ok(), "a frame inside the data chunk loads");
        widened.assign(length, 0.0);
        frames->widen(0, 1, length, widened.data());
        for (std::size_t k = 0; k < length; ++k) {
            const float expected = whole.samples[static_cast<std::size_t>(first) + k];
            const double got = widened[k];
            check(std::isnan(expected) ? std::isnan(got) : got == static_cast<double>(expected),
                  "the file's samples are those read in memory");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chirpex;
    static ScratchFile scratch;
    const std::string& path = scratch.hold(data, size);

    const Result<WavAudio> whole = read_wav(std::span(data, size));
    {
        Result<InputFile> file = InputFile::open(path);
        check(file.ok(), "the scratch file opens");
        check(file->regular_size() == size, "the scratch file has the input's size");
        const Result<WavFileSource> source = open_wav_file(std::move(*file));
        check(source.ok() == whole.ok(), "the file is accepted exactly when its bytes are");
        if (!source) {
            check(source.error() == whole.error(), "the file's error is that of its bytes");
        } else {
            const WavLayout& layout = source->layout;
            check(layout.channels == whole->channels, "the same channels");
            check(layout.sample_rate == whole->sample_rate, "the same sample rate");
            check(layout.header == whole->header, "the same header");
            check(layout.sample_count() == whole->samples.size(), "the same sample count");
            check(layout.data_offset + layout.sample_count() * sample_bytes(layout.format) <= size,
                  "the samples lie inside the file");
            // A piece size from the input's length, so that both whole and split reads occur.
            check_samples(*source, *whole, 1 + size % 61);
        }
    }

    CliArgs args;
    args.positional = path;
    Console console;
    const Status decoded = decode_command(args, console);
    if (!decoded) check(!decoded.error().empty(), "a failure has a message");
    return 0;
}
