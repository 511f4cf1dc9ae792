// SPDX-License-Identifier: GPL-2.0-or-later
// Faults: what abandons a run instead of giving a result. They travel up to the thread that
// started the run. The codec raises three kinds:
// - InternalFault: a broken invariant, or a worker that ended by one;
// - std::bad_alloc: memory ran out, on the calling thread or in a worker;
// - ThreadStartFault: the platform refused to start a worker thread.
#pragma once

#include <stdexcept>
#include <system_error>

namespace chirpex {

struct InternalFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A worker thread that the platform would not start. It stays a std::system_error carrying the
// platform's code, so that a front end can tell an exhausted system from a broken program, but
// its text is the codec's own rather than the platform's wording.
struct ThreadStartFault : std::system_error {
    explicit ThreadStartFault(std::error_code code) : std::system_error(code) {}
    const char* what() const noexcept override { return "failed to spawn thread"; }
};

}  // namespace chirpex
