/*
 * Always fails, with an error that points the user to the command line.
 */
#include "window.h"

namespace chirpex {

Status run_window() {
    return Error{"this build has no window; run chirpex help for the command line"};
}

}  // namespace chirpex
