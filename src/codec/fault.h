// Faults: what abandons a run instead of giving a result. They travel up to the thread that
// started the run. The codec raises three kinds:
// - InternalFault: a broken invariant, or a worker that ended by one;
// - std::bad_alloc: memory ran out, on the calling thread or in a worker;
// - std::system_error: the platform refused to start a worker thread.
#pragma once

#include <stdexcept>

namespace chirpex {

struct InternalFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace chirpex
