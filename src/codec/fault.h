// Internal faults: broken invariants and failed workers. They are not error results; they
// abandon the run and travel up to the thread that started it.
#pragma once

#include <stdexcept>

namespace chirpex {

struct InternalFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace chirpex
