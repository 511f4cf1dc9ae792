// SPDX-License-Identifier: GPL-2.0-or-later
// The yardstick for the commands: a process that plans one complex transform of length n once
// and runs it F times, spread over as many threads as the codec would use, each with its own
// zeroed buffer. Nothing of the codec is linked in.
//
//   bare_transforms FRAMES [N]
#include <fftw3.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_transforms FRAMES [N]\n");
        return 2;
    }
    const std::size_t frames = std::strtoull(argv[1], nullptr, 10);
    const int n = argc > 2 ? std::atoi(argv[2]) : 250000;
    // The processors this process may run on, as the codec counts them.
    cpu_set_t allowed;
    const unsigned processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                    ? static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1))
                                    : std::max(std::thread::hardware_concurrency(), 1u);
    const std::size_t workers =
        std::min<std::size_t>(std::max<std::size_t>(frames, 1), std::max(processors - 1, 1u));

    fftw_complex* probe = fftw_alloc_complex(static_cast<std::size_t>(n));
    const fftw_plan plan = fftw_plan_dft_1d(n, probe, probe, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_free(probe);
    double sum = 0.0;
    std::vector<double> sums(workers);
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k < workers; ++k) {
            threads.emplace_back([&, k] {
                fftw_complex* buffer = fftw_alloc_complex(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) buffer[i][0] = buffer[i][1] = 0.0;
                for (std::size_t i = k; i < frames; i += workers) {
                    fftw_execute_dft(plan, buffer, buffer);
                }
                sums[k] = buffer[0][0];
                fftw_free(buffer);
            });
        }
    }
    for (const double s : sums) sum += s;
    fftw_destroy_plan(plan);
    // Printed so that the transforms cannot be left out.
    std::printf("%g\n", sum);
    return 0;
}
