// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/fft.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "codec/fault.h"
#include "codec/out_of_memory.h"

namespace chirpex {
namespace {

// The values are deterministic in [−1, 1) for a given seed, so a failure reproduces.
std::vector<double> random_reals(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> reals(n);
    for (double& x : reals) x = value(random);
    return reals;
}

// Copies the values into the buffer's real view, which is the input a forward run transforms.
RealBuffer buffer_of(const std::vector<double>& reals) {
    RealBuffer buffer(reals.size());
    std::copy(reals.begin(), reals.end(), buffer.reals());
    return buffer;
}

// Gives e^(sign·2πi·jk/n). Reducing j·k modulo n first keeps the angle under one turn: j = 5, k =
// 7, n = 12 uses 11/12 of a turn rather than 35/12.
Complex unit(double sign, std::size_t j, std::size_t k, std::size_t n) {
    const double angle =
        sign * 2.0 * std::numbers::pi * static_cast<double>(j * k % n) / static_cast<double>(n);
    return {std::cos(angle), std::sin(angle)};
}

TEST(ComplexBufferTest, ZeroedAndMovable) {
    ComplexBuffer a(5);
    ASSERT_EQ(a.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(a[i], Complex(0.0, 0.0));
    a[2] = Complex(1.0, 2.0);
    ComplexBuffer b = std::move(a);
    // A moved-from buffer is left empty with a null pointer, and a zero-length buffer allocates
    // nothing.
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b[2], Complex(1.0, 2.0));
    EXPECT_EQ(ComplexBuffer(0).data(), nullptr);
}

// Odd and even lengths, a prime and a length of one: the bin n / 2 exists only for even n.
constexpr std::size_t kSmallLengths[] = {1, 2, 7, 12, 25};

TEST(RealFftPlanTest, ForwardGivesTheDefinitionsLowerHalfUnnormalised) {
    for (const std::size_t n : kSmallLengths) {
        const std::vector<double> x = random_reals(n, static_cast<unsigned>(n));
        RealBuffer buffer = buffer_of(x);
        RealFftPlan(n, FftDirection::Forward).run(buffer);
        // Only bins 0 to n/2 are stored: 7 samples give 4 bins and 12 give 7.
        ASSERT_EQ(buffer.spectrum_size(), n / 2 + 1);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            Complex expected;
            // This is the direct sum without a 1/n factor, so the plan's output must match it
            // unscaled.
            for (std::size_t j = 0; j < n; ++j) expected += x[j] * unit(-1.0, j, k, n);
            EXPECT_NEAR(buffer.spectrum()[k].real(), expected.real(), 1e-12) << n << " bin " << k;
            EXPECT_NEAR(buffer.spectrum()[k].imag(), expected.imag(), 1e-12) << n << " bin " << k;
        }
    }
}

TEST(RealFftPlanTest, InverseGivesTheRealsOfTheWholeSymmetricSpectrum) {
    for (const std::size_t n : kSmallLengths) {
        RealBuffer buffer(n);
        // Every stored bin gets random real and imaginary parts, including the imaginary parts of
        // bin 0 and bin n/2. The inverse must disregard those two.
        const std::vector<double> parts = random_reals(2 * buffer.spectrum_size(), 7);
        for (std::size_t k = 0; k < buffer.spectrum_size(); ++k) {
            buffer.spectrum()[k] = Complex(parts[2 * k], parts[2 * k + 1]);
        }
        // The bins above n / 2 mirror those below; the imaginary parts of bin 0 and of an even
        // length's bin n / 2 have no mirror to cancel and count as zero.
        std::vector<Complex> whole(n);
        for (std::size_t k = 0; k < n; ++k) {
            const bool mirrored = k > n / 2;
            // For n = 12, bins 7 to 11 take the conjugates of bins 5 to 1.
            const Complex bin = buffer.spectrum()[mirrored ? n - k : k];
            whole[k] = mirrored ? std::conj(bin) : bin;
            if (k == 0 || 2 * k == n) whole[k] = Complex(whole[k].real(), 0.0);
        }
        // The inverse overwrites the spectrum with n reals and, like the forward run, does not
        // divide by n.
        RealFftPlan(n, FftDirection::Inverse).run(buffer);
        for (std::size_t j = 0; j < n; ++j) {
            Complex expected;
            for (std::size_t k = 0; k < n; ++k) expected += whole[k] * unit(1.0, j, k, n);
            // A zero imaginary part shows the built spectrum is conjugate-symmetric, so only the
            // real part needs comparing.
            EXPECT_NEAR(expected.imag(), 0.0, 1e-12) << n;
            EXPECT_NEAR(buffer.reals()[j], expected.real(), 1e-12) << n << " sample " << j;
        }
    }
}

TEST(RealFftPlanTest, OnePlanRunsOnSeveralThreadsAtOnce) {
    const std::size_t n = 4096;
    const std::vector<double> x = random_reals(n, 99);
    for (const auto direction : {FftDirection::Forward, FftDirection::Inverse}) {
        const RealFftPlan plan(n, direction);
        RealBuffer expected = buffer_of(x);
        // This single-threaded result is the one every concurrent run must equal exactly.
        plan.run(expected);

        std::vector<RealBuffer> results(4);
        {
            std::vector<std::jthread> threads;
            for (RealBuffer& result : results) {
                // Each thread runs the one const plan on its own buffer three times.
                threads.emplace_back([&plan, &x, &result] {
                    for (int r = 0; r < 3; ++r) {
                        result = buffer_of(x);
                        plan.run(result);
                    }
                });
            }
        }
        for (const RealBuffer& result : results) {
            for (std::size_t k = 0; k < expected.spectrum_size(); ++k) {
                // Exact equality is required: a shared plan must give identical output whatever
                // runs beside it.
                ASSERT_EQ(result.spectrum()[k], expected.spectrum()[k]) << "element " << k;
            }
        }
    }
}

TEST(RealFftPlanTest, PlansAreMadeAndReleasedFromSeveralThreadsAtOnce) {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (std::size_t i = 1; i <= 20; ++i) {
                // Each thread uses its own lengths (i × 8 + t), so four threads make and release
                // distinct plans at once. The moved plan must keep its size.
                const std::size_t n = i * 8 + static_cast<std::size_t>(t);
                RealFftPlan plan(n, i % 2 ? FftDirection::Forward : FftDirection::Inverse);
                RealFftPlan moved = std::move(plan);
                EXPECT_EQ(moved.size(), n);
                RealBuffer buffer(n);
                moved.run(buffer);
            }
        });
    }
}

TEST(RealFftPlanTest, RefusesABufferOfAnotherLength) {
    const RealFftPlan plan(8, FftDirection::Forward);
    RealBuffer wrong(9);
    // A plan runs only a buffer of its own length, and a length of 0 is refused when the plan is
    // made.
    EXPECT_THROW(plan.run(wrong), InternalFault);
    EXPECT_THROW(RealFftPlan(0, FftDirection::Forward), InternalFault);
}

// The library aborts on a null block, so its allocator either ends the program the way exhausted
// memory is reported everywhere, or, where a run may fail alone, throws through the library's
// own frames to the code that called it.
TEST(FftLibraryMemory, ExhaustedInsideTheLibraryEndsTheProgramOrIsThrownPastIt) {
    // A request this close to SIZE_MAX can never be met.
    constexpr std::size_t kNoSuchBlock = SIZE_MAX - 4096;
    {
        // While this scoped mode is active, the allocator throws std::bad_alloc instead of ending
        // the program.
        const OutOfMemoryThrown mode;
        EXPECT_THROW(fftw_free(fftw_malloc(kNoSuchBlock)), std::bad_alloc);
    }
    // The threadsafe style re-executes the test binary for the death statement instead of forking
    // the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Outside the mode, the failed allocation must end the program with exit code 1 and print this
    // message on standard error.
    EXPECT_EXIT(fftw_free(fftw_malloc(kNoSuchBlock)), ::testing::ExitedWithCode(1),
                "error: out of memory");
}

}  // namespace
}  // namespace chirpex
