// SPDX-License-Identifier: GPL-2.0-or-later
// 64-bit Fourier transforms of real signals of any length, planned once and then run in place
// from several threads at once, each on its own buffer.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

struct fftw_plan_s;

namespace chirpex {

using Complex = std::complex<double>;

// A zeroed list of complex values in memory aligned for the transform, faulted cheaply when
// large (see large_memory.h). Move-only.
class ComplexBuffer {
  public:
    ComplexBuffer() = default;
    explicit ComplexBuffer(std::size_t size);
    ComplexBuffer(ComplexBuffer&& other) noexcept;
    ComplexBuffer& operator=(ComplexBuffer&& other) noexcept;
    ComplexBuffer(const ComplexBuffer&) = delete;
    ComplexBuffer& operator=(const ComplexBuffer&) = delete;
    ~ComplexBuffer();

    std::size_t size() const { return size_; }
    Complex* data() { return data_; }
    const Complex* data() const { return data_; }
    Complex& operator[](std::size_t i) { return data_[i]; }
    const Complex& operator[](std::size_t i) const { return data_[i]; }
    std::span<Complex> span() { return {data_, size_}; }
    std::span<const Complex> span() const { return {data_, size_}; }

  private:
    Complex* data_ = nullptr;
    std::size_t size_ = 0;
};

enum class FftDirection { Forward, Inverse };

// n real values and the first n / 2 + 1 values of their spectrum in one block, as the real
// transforms take them in place: the reals fill the start of the block. Zeroed when made.
class RealBuffer {
  public:
    RealBuffer() = default;
    explicit RealBuffer(std::size_t n) : storage_(n / 2 + 1), n_(n) {}

    std::size_t size() const { return n_; }
    double* reals() { return reinterpret_cast<double*>(storage_.data()); }
    const double* reals() const { return reinterpret_cast<const double*>(storage_.data()); }
    std::size_t spectrum_size() const { return storage_.size(); }
    Complex* spectrum() { return storage_.data(); }
    const Complex* spectrum() const { return storage_.data(); }

  private:
    ComplexBuffer storage_;
    std::size_t n_ = 0;
};

// One planned transform of length n between real values and their spectrum, which for a real
// signal is fixed by its bins 0 to n / 2 (the others are their conjugates): Forward gives those
// bins of the n reals; Inverse gives the reals of the whole conjugate-symmetric spectrum from
// them, the imaginary parts of bin 0 and (n even) bin n / 2 ignored, and overwrites the
// spectrum. Both match the complex transform of the same values, unnormalised, for half the
// work. Planning and release are serialised inside; running is safe from any number of threads
// at once on separate buffers. Move-only.
class RealFftPlan {
  public:
    // Throws InternalFault when the transform cannot be planned.
    RealFftPlan(std::uint64_t n, FftDirection direction);
    RealFftPlan(RealFftPlan&& other) noexcept;
    RealFftPlan& operator=(RealFftPlan&& other) noexcept;
    RealFftPlan(const RealFftPlan&) = delete;
    RealFftPlan& operator=(const RealFftPlan&) = delete;
    ~RealFftPlan();

    std::uint64_t size() const { return n_; }
    FftDirection direction() const { return direction_; }
    void run(RealBuffer& buffer) const;

  private:
    void release() noexcept;

    fftw_plan_s* plan_ = nullptr;
    std::uint64_t n_ = 0;
    FftDirection direction_ = FftDirection::Forward;
};

// Called on the planning thread each time a RealFftPlan is about to be planned; for tests that
// check which thread plans a run, and when. Set it only while no plan is being made; nullptr (the
// default) watches nothing.
using PlanningWatch = void (*)(std::uint64_t n, FftDirection direction);
void watch_planning(PlanningWatch watch);

}  // namespace chirpex
