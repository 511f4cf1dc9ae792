// The desktop window, the program's front end when it is started without arguments.
#pragma once

#include "codec/result.h"

namespace chirpex {

Status run_window();

}  // namespace chirpex
