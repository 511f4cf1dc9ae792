// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the files that the user chooses in the window, within the bounds the command line
// keeps: the window reads on its own thread, so an endless device, a pipe nobody writes or a
// huge file must end at once instead of freezing it or eating its memory.
#pragma once

#include <filesystem>

#include "codec/bits.h"
#include "codec/result.h"
#include "codec/settings.h"

namespace chirpex {

// A WAV file to decode: read only as far as a WAV file can reach, and only up to its first
// bytes when those are no WAV header (the decoding then says what it is not).
Result<ByteList> read_chosen_wav(const std::filesystem::path& path);

// A file to send as the message: at most one byte more than the longest message that
// `settings` can encode, so that a longer one is refused without being read to its end.
Result<ByteList> read_chosen_message_file(const std::filesystem::path& path,
                                          const Settings& settings);

}  // namespace chirpex
