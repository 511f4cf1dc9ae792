// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the window shell with an update that draws one label, for the tests on a virtual display.
// Usage: shell_probe TITLE WIDTH HEIGHT MIN_WIDTH MIN_HEIGHT [--tick MS] [--after MS]
//   --tick MS   a detached thread asks for a repaint every MS milliseconds, also after the
//               window has closed, until the process ends
//   --after MS  every frame asks for the next one MS milliseconds later
// It prints "ready" once it draws its second frame, and on a normal end "frames N" (the frames
// drawn), to standard output.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "gui/toolkit/shell.h"
#include "gui/toolkit/toolkit.h"

namespace ui = chirpex::ui;

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: shell_probe TITLE WIDTH HEIGHT MIN_WIDTH MIN_HEIGHT [--tick MS] "
                     "[--after MS]\n");
        return 2;
    }
    const auto number = [&](int i) { return std::strtof(argv[i], nullptr); };
    int tick_ms = 0;
    int after_ms = 0;
    for (int i = 6; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--tick") == 0) tick_ms = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--after") == 0) after_ms = std::atoi(argv[i + 1]);
    }
    const chirpex::WindowDescription description{
        argv[1], {number(2), number(3)}, {number(4), number(5)}};
    auto frames = std::make_shared<std::atomic<long>>(0);
    const chirpex::Status status =
        chirpex::run_shell(description, [&](std::shared_ptr<chirpex::ToolkitContext> context) {
            if (tick_ms > 0) {
                std::thread([context, tick_ms] {
                    for (;;) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(tick_ms));
                        context->request_repaint();
                    }
                }).detach();
            }
            return [frames, after_ms](chirpex::ToolkitContext& ctx) {
                if (frames->fetch_add(1) == 1) {
                    std::printf("ready\n");  // the second frame: the first one has been shown
                    std::fflush(stdout);
                }
                if (after_ms > 0) ctx.request_repaint_after(std::chrono::milliseconds(after_ms));
                ui::central_panel(ctx, ui::Frame{ui::rgb(0x111318), ui::same_margin(24), 0, {}},
                                  [](ui::Ui& u) {
                                      ui::label(u, "The shell is up",
                                                {ui::rgb(0xDDE1E9), 26, ui::Family::Proportional});
                                      ui::label(u, "Sans, mono below: 0123456789 ÆØÅ é �");
                                      ui::label(u, "0101 1100 -> 0042",
                                                {ui::rgb(0x8A92A0), 12.5F, ui::Family::Monospace});
                                  });
            };
        });
    if (!status) {
        std::fprintf(stderr, "%s\n", status.error().c_str());
        return 1;
    }
    std::printf("frames %ld\n", frames->load());
    return 0;
}
