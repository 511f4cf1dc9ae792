// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes into the WAV reader. What it accepts must fit the input, and must come back
// with the same shape once written as 16-bit PCM and read again.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "codec/text.h"
#include "codec/wav.h"
#include "fuzz_check.h"

namespace {

// RIFF and WAVE ids, a fmt chunk with its 16 bytes and a data chunk header.
constexpr std::size_t kSmallestWav = 12 + 8 + 16 + 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chirpex;
    const Result<WavAudio> audio = read_wav(std::span(data, size));
    if (!audio) {
        check(!audio.error().empty(), "a failure has a message");
        return 0;
    }
    check(size >= kSmallestWav && audio->samples.size() <= size - kSmallestWav,
          "no more samples than data bytes");
    check(audio->channels >= 1 && audio->channels <= 65535, "the channel count fits 16 bits");
    if (audio->header) check(utf8_lossy(*audio->header) == *audio->header, "the header is UTF-8");

    const std::string header = audio->header.value_or("");
    const Result<ByteList> written = write_wav(
        audio->sample_rate, static_cast<std::uint16_t>(audio->channels), audio->samples, header);
    check(written.ok(), "a small input writes");
    const Result<WavAudio> again = read_wav(*written);
    check(again.ok(), "a written file reads");
    check(again->channels == audio->channels, "channels survive");
    check(again->sample_rate == audio->sample_rate, "the sample rate survives");
    check(again->header == header, "the header survives");
    check(again->samples.size() == audio->samples.size(), "the sample count survives");
    for (std::size_t i = 0; i < audio->samples.size(); ++i) {
        const double level = 32768.0 * again->samples[i];
        check(level >= -32767.0 && level <= 32767.0 && level == std::trunc(level),
              "16-bit levels, never -32768");
        const float x = audio->samples[i];
        const double target = std::isnan(x) ? 0.0 : 32767.0 * std::clamp(x, -1.0f, 1.0f);
        check(std::fabs(level - target) <= 0.51, "each sample is the nearest level");
    }
    return 0;
}
