// SPDX-License-Identifier: GPL-2.0-or-later
#include "fft.h"

#include <fftw3.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "fault.h"
#include "large_memory.h"

extern "C" void* fftw_kernel_malloc(std::size_t size);

namespace chirpex {

namespace {

// The planner and plan release share state inside the library and must not run concurrently.
std::mutex& planner_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<PlanningWatch> planning_watch{nullptr};

// Plans made and not yet released; read and written under the planner's mutex.
std::size_t live_plans = 0;

// Exhausted memory thrown out of the planner (out_of_memory.h) leaves its state whole: it
// restores its flags at the start of every plan, grows its tables before it changes them, and
// links new twiddle tables in only once they are complete. What it cannot leave whole is its
// own first set-up, the registration of its solvers, which a plan made after a broken one would
// silently plan without; so when no plan is alive, it is set up afresh at the next plan.
template <class Make>
fftw_plan_s* plan_or_reset(const Make& make) {
    const std::lock_guard lock(planner_mutex());
    try {
        fftw_plan_s* made = make();
        if (made != nullptr) ++live_plans;
        return made;
    } catch (const std::bad_alloc&) {
        if (live_plans == 0) fftw_cleanup();
        throw;
    }
}

fftw_complex* as_fftw(Complex* values) {
    return reinterpret_cast<fftw_complex*>(values);
}

// The library's allocator is replaced (fft_allocator_*.cpp), which ends the program with the
// usual message when memory runs out, or throws past the library. Nothing of ours calls it, so
// naming it here is what links the replacement in from this library's archive before the library's
// own is found.
[[gnu::used]] void* (*const kLibraryAllocator)(std::size_t) = fftw_kernel_malloc;

}  // namespace

ComplexBuffer::ComplexBuffer(std::size_t size) {
    if (size == 0) return;
    if (size > SIZE_MAX / sizeof(Complex)) throw std::bad_alloc();
    // At least the alignment of the library's own allocator, which the plans assume.
    const std::size_t bytes = size * sizeof(Complex);
    data_ = static_cast<Complex*>(allocate_large(bytes));
    size_ = size;
    // A large block is a fresh mapping and zero already; its pages are faulted by the worker
    // that first writes them.
    if (bytes < kLargeBlockBytes) {
        for (std::size_t i = 0; i < size; ++i) new (data_ + i) Complex(0.0, 0.0);
    }
}

ComplexBuffer::ComplexBuffer(ComplexBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ComplexBuffer& ComplexBuffer::operator=(ComplexBuffer&& other) noexcept {
    if (this != &other) {
        release_large(data_, size_ * sizeof(Complex));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

ComplexBuffer::~ComplexBuffer() {
    release_large(data_, size_ * sizeof(Complex));
}

RealFftPlan::RealFftPlan(std::uint64_t n, FftDirection direction) : n_(n), direction_(direction) {
    if (const PlanningWatch watch = planning_watch.load(std::memory_order_relaxed)) {
        watch(n, direction);
    }
    if (n == 0 || n > static_cast<std::uint64_t>(INT_MAX)) {
        throw InternalFault("transform length outside the planner's range");
    }
    // Planned in place on memory from the same allocator as every ComplexBuffer, so the plan's
    // alignment assumptions hold for all of them. Estimating neither reads nor writes the
    // array, so it is left untouched, and takes milliseconds where measuring would take seconds.
    const std::size_t bins = static_cast<std::size_t>(n / 2 + 1);
    const std::unique_ptr<fftw_complex, decltype(&fftw_free)> probe(fftw_alloc_complex(bins),
                                                                    &fftw_free);
    if (!probe) throw std::bad_alloc();
    auto* reals = reinterpret_cast<double*>(probe.get());
    plan_ = plan_or_reset([&] {
        return direction == FftDirection::Forward
                   ? fftw_plan_dft_r2c_1d(static_cast<int>(n), reals, probe.get(), FFTW_ESTIMATE)
                   : fftw_plan_dft_c2r_1d(static_cast<int>(n), probe.get(), reals, FFTW_ESTIMATE);
    });
    if (plan_ == nullptr) throw InternalFault("the transform could not be planned");
}

void watch_planning(PlanningWatch watch) {
    planning_watch.store(watch, std::memory_order_relaxed);
}

RealFftPlan::RealFftPlan(RealFftPlan&& other) noexcept
    : plan_(std::exchange(other.plan_, nullptr)),
      n_(std::exchange(other.n_, 0)),
      direction_(other.direction_) {}

RealFftPlan& RealFftPlan::operator=(RealFftPlan&& other) noexcept {
    if (this != &other) {
        release();
        plan_ = std::exchange(other.plan_, nullptr);
        n_ = std::exchange(other.n_, 0);
        direction_ = other.direction_;
    }
    return *this;
}

RealFftPlan::~RealFftPlan() {
    release();
}

void RealFftPlan::release() noexcept {
    if (plan_ == nullptr) return;
    const std::lock_guard lock(planner_mutex());
    fftw_destroy_plan(plan_);
    --live_plans;
    plan_ = nullptr;
}

void RealFftPlan::run(RealBuffer& buffer) const {
    if (plan_ == nullptr || buffer.size() != n_) {
        throw InternalFault("transform run on a buffer of the wrong length");
    }
    fftw_complex* bins = as_fftw(buffer.spectrum());
    if (direction_ == FftDirection::Forward) {
        fftw_execute_dft_r2c(plan_, buffer.reals(), bins);
    } else {
        fftw_execute_dft_c2r(plan_, bins, buffer.reals());
    }
}

}  // namespace chirpex
