// SPDX-License-Identifier: GPL-2.0-or-later
// Encoding and decoding at the default plan beside the bare transforms they are built on: the
// same length, the same frames, spread over the same number of threads.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sys/resource.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "codec/bits.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/framing.h"
#include "codec/large_memory.h"
#include "codec/plan.h"
#include "codec/workers.h"

namespace chirpex {
namespace {

const FramePlan& default_plan() {
    static const FramePlan plan = plan_for_settings(Settings{}).value();
    return plan;
}

// A random message that fills exactly `frames` whole frames.
std::vector<ToneFrame> message_frames(std::size_t frames) {
    const FramePlan& plan = default_plan();
    const std::size_t bits_per_frame = 10 * plan.channels() * plan.table.chunk_bits;
    std::mt19937 random(1234);
    BitList bits(frames * bits_per_frame - 1);
    for (std::uint8_t& bit : bits) bit = static_cast<std::uint8_t>(random() & 1u);
    return frame_message(plan, bits).frames;
}

double peak_rss_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// `frames` transforms of length n on worker_count(frames) threads, each thread with its own
// buffer, planned like the codec's.
void bare_transforms(std::size_t frames, int sign) {
    const auto n = static_cast<int>(default_plan().n);
    fftw_complex* probe = fftw_alloc_complex(static_cast<std::size_t>(n));
    fftw_plan plan = fftw_plan_dft_1d(n, probe, probe, sign, FFTW_ESTIMATE);
    fftw_free(probe);
    const std::size_t workers = worker_count(frames);
    std::vector<std::jthread> threads;
    for (std::size_t k = 0; k < workers; ++k) {
        threads.emplace_back([=] {
            fftw_complex* buffer = fftw_alloc_complex(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) buffer[i][0] = buffer[i][1] = 0.0;
            for (std::size_t i = k; i < frames; i += workers) {
                fftw_execute_dft(plan, buffer, buffer);
            }
            benchmark::DoNotOptimize(buffer[0][0]);
            fftw_free(buffer);
        });
    }
    for (std::jthread& thread : threads) thread.join();
    fftw_destroy_plan(plan);
}

void BM_EncodeFrames(benchmark::State& state) {
    const auto frames = message_frames(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ProgressCounter progress{0};
        Result<SampleList> samples = encode_frames(default_plan(), frames, progress);
        benchmark::DoNotOptimize(samples.value().data());
    }
    state.counters["peak_rss"] = benchmark::Counter(peak_rss_bytes(), benchmark::Counter::kDefaults,
                                                    benchmark::Counter::kIs1024);
}

void BM_BareInverseTransforms(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) bare_transforms(frames, FFTW_BACKWARD);
}

// The bare transforms and a result list of the encoding's size: what encoding cannot avoid.
void BM_BareInverseTransformsAndResult(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<float> samples(frames * default_plan().n * default_plan().channels());
        bare_transforms(frames, FFTW_BACKWARD);
        benchmark::DoNotOptimize(samples.data());
    }
}

void BM_DecodeSamples(benchmark::State& state) {
    SampleList samples;
    {
        ProgressCounter progress{0};
        samples = encode_frames(default_plan(),
                                message_frames(static_cast<std::size_t>(state.range(0))), progress)
                      .value();
    }
    for (auto _ : state) {
        ProgressCounter progress{0};
        Result<DecodeReport> report = decode_samples(default_plan(), samples, progress);
        benchmark::DoNotOptimize(report.value().chunks.data());
    }
}

void BM_BareForwardTransforms(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) bare_transforms(frames, FFTW_FORWARD);
}

// Encoding runs first, so that the peak resident size it reports is its own.
#define CODEC_BENCHMARK(name) \
    BENCHMARK(name)->Arg(64)->Arg(1073)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)
CODEC_BENCHMARK(BM_EncodeFrames);
CODEC_BENCHMARK(BM_BareInverseTransforms);
CODEC_BENCHMARK(BM_BareInverseTransformsAndResult);
CODEC_BENCHMARK(BM_DecodeSamples);
CODEC_BENCHMARK(BM_BareForwardTransforms);

}  // namespace
}  // namespace chirpex

BENCHMARK_MAIN();
