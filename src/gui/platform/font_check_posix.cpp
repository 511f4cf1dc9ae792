// SPDX-License-Identifier: GPL-2.0-or-later
// The trial in a forked child: whatever the work does to itself, the window lives on.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "gui/platform/font_check.h"

namespace chirpex {

bool survives_trial(const std::function<bool()>& work, std::chrono::milliseconds timeout) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // What a crashing child has to say is of no interest: the caller learns it failed.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        bool done = false;
        try {
            done = work();
        } catch (...) {
        }
        // No exit handlers: they belong to the parent.
        _exit(done ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace chirpex
