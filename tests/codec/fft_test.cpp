#include "codec/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "codec/fault.h"

namespace chirpex {
namespace {

ComplexBuffer random_buffer(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    ComplexBuffer buffer(n);
    for (std::size_t i = 0; i < n; ++i) buffer[i] = Complex(value(random), value(random));
    return buffer;
}

// The unnormalised DFT by its definition: sign -1 forward, +1 inverse.
std::vector<Complex> direct_dft(const ComplexBuffer& x, double sign) {
    const std::size_t n = x.size();
    std::vector<Complex> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t j = 0; j < n; ++j) {
            const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(j * k % n) /
                                 static_cast<double>(n);
            out[k] += x[j] * Complex(std::cos(angle), std::sin(angle));
        }
    }
    return out;
}

TEST(ComplexBufferTest, ZeroedAndMovable) {
    ComplexBuffer a(5);
    ASSERT_EQ(a.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(a[i], Complex(0.0, 0.0));
    a[2] = Complex(1.0, 2.0);
    ComplexBuffer b = std::move(a);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b[2], Complex(1.0, 2.0));
    EXPECT_EQ(ComplexBuffer(0).data(), nullptr);
}

TEST(FftPlanTest, MatchesTheDefinitionInBothDirectionsUnnormalised) {
    for (const std::size_t n : {1u, 2u, 7u, 12u, 25u}) {
        for (const auto direction : {FftDirection::Forward, FftDirection::Inverse}) {
            const FftPlan plan(n, direction);
            EXPECT_EQ(plan.scratch_length(), 0u);
            ComplexBuffer buffer = random_buffer(n, static_cast<unsigned>(n));
            const std::vector<Complex> expected =
                direct_dft(buffer, direction == FftDirection::Forward ? -1.0 : 1.0);
            ComplexBuffer scratch(plan.scratch_length());
            plan.run(buffer, scratch);
            for (std::size_t k = 0; k < n; ++k) {
                EXPECT_NEAR(buffer[k].real(), expected[k].real(), 1e-12) << n << " bin " << k;
                EXPECT_NEAR(buffer[k].imag(), expected[k].imag(), 1e-12) << n << " bin " << k;
            }
        }
    }
}

TEST(FftPlanTest, OnePlanRunsOnSeveralThreadsAtOnce) {
    const std::size_t n = 4096;
    const FftPlan plan(n, FftDirection::Forward);
    ComplexBuffer expected = random_buffer(n, 99);
    ComplexBuffer scratch(plan.scratch_length());
    plan.run(expected, scratch);

    std::vector<ComplexBuffer> buffers;
    for (int t = 0; t < 4; ++t) buffers.push_back(random_buffer(n, 99));
    {
        std::vector<std::jthread> threads;
        for (ComplexBuffer& buffer : buffers) {
            threads.emplace_back([&plan, &buffer] {
                ComplexBuffer own_scratch(plan.scratch_length());
                for (int r = 0; r < 3; ++r) {
                    ComplexBuffer copy(buffer.size());
                    std::copy(buffer.data(), buffer.data() + buffer.size(), copy.data());
                    plan.run(copy, own_scratch);
                    if (r == 2) buffer = std::move(copy);
                }
            });
        }
    }
    for (const ComplexBuffer& buffer : buffers) {
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(buffer[k], expected[k]) << "bin " << k;
    }
}

TEST(FftPlanTest, PlansAreMadeAndReleasedFromSeveralThreadsAtOnce) {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (std::size_t i = 1; i <= 20; ++i) {
                FftPlan plan(i * 8 + static_cast<std::size_t>(t),
                             i % 2 ? FftDirection::Forward : FftDirection::Inverse);
                FftPlan moved = std::move(plan);
                EXPECT_EQ(moved.size(), i * 8 + static_cast<std::size_t>(t));
            }
        });
    }
}

TEST(FftPlanTest, RefusesABufferOfAnotherLength) {
    const FftPlan plan(8, FftDirection::Forward);
    ComplexBuffer wrong(9);
    ComplexBuffer scratch;
    EXPECT_THROW(plan.run(wrong, scratch), InternalFault);
    EXPECT_THROW(FftPlan(0, FftDirection::Forward), InternalFault);
}

}  // namespace
}  // namespace chirpex
