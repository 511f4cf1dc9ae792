#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace chirpex {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

Error io_error(const std::string& path) {
    return Error{io_error_text(path, std::error_code(errno, std::generic_category()))};
}

}  // namespace

std::string io_error_text(const std::string& path, const std::error_code& error) {
    return path + ": " + error.message();
}

Result<ByteList> read_whole_file(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return io_error(path);
    ByteList bytes;
    // Read in blocks rather than trusting a size from the file system: pipes and special
    // files report none.
    std::size_t used = 0;
    for (;;) {
        if (bytes.size() - used < 65536)
            bytes.resize(std::max<std::size_t>(used * 2, used + 65536));
        const std::size_t got = std::fread(bytes.data() + used, 1, bytes.size() - used, file.get());
        used += got;
        if (got == 0) break;
    }
    if (std::ferror(file.get())) return io_error(path);
    bytes.resize(used);
    return bytes;
}

Status write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return io_error(path);
    // An empty list may have no storage at all, and fwrite wants a real pointer.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return io_error(path);
    }
    if (std::fclose(file.release()) != 0) return io_error(path);
    return {};
}

}  // namespace chirpex
