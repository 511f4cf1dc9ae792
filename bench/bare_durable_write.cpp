// SPDX-License-Identifier: GPL-2.0-or-later
// The second yardstick for `encode`: a process that only makes a file of the same length
// durable the way the command must, writing BYTES in 256 KiB blocks to a new file beside
// TARGET, syncing it, renaming it over TARGET (which the benchmark leaves from the run before,
// of the same length, so that its blocks are freed as the command's old output is) and syncing
// the folder. Nothing of the codec is linked in.
//
//   bare_durable_write BYTES TARGET
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int fail(const std::string& what) {
    std::perror(what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_durable_write BYTES TARGET\n");
        return 2;
    }
    const std::uint64_t total = std::strtoull(argv[1], nullptr, 10);
    const std::string target = argv[2];
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string temporary = target + ".yardstick.tmp";

    // Bytes that are not all zero, as audio is not.
    std::vector<unsigned char> block(256 * 1024);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(temporary);
    for (std::uint64_t written = 0; written < total;) {
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), total - written));
        const ssize_t got = ::write(fd, block.data(), part);
        if (got < 0) return fail(temporary);
        written += static_cast<std::uint64_t>(got);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) return fail(temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(target);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) return fail(folder);
    ::close(dir);
    return 0;
}
