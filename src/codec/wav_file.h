// SPDX-License-Identifier: GPL-2.0-or-later
// A WAV file decoded where it lies: its layout found once by read_wav's own chunk walk, then
// each worker reading only its frames' bytes, so that neither the file nor its samples are
// ever held whole.
#pragma once

#include <string>

#include "decoder.h"
#include "result.h"
#include "wav.h"

namespace chirpex {

class InputFile;

struct WavFileSource {
    WavLayout layout;
    // The samples of the data chunk, read from the file as the workers ask for them; holds the
    // file open.
    FrameSamplesSource frames;
};

// The layout of an opened regular file and the source of its samples. Errors are read_wav's
// for the file's bytes, or "{path}: {reason}" when they cannot be read.
Result<WavFileSource> open_wav_file(InputFile file);

}  // namespace chirpex
