// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/platform/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <string>

namespace chirpex {

namespace {

Error no_output() {
    return Error{std::string("No audio output: ") + SDL_GetError()};
}

// Closes the device, then lets go of the audio subsystem this playback initialised.
struct DeviceCloser {
    void operator()(SDL_AudioDeviceID* device) const {
        SDL_CloseAudioDevice(*device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete device;
    }
};

}  // namespace

Result<AudioOutput> play_on_default_output(std::shared_ptr<const SampleList> samples,
                                           std::uint32_t channels, std::uint32_t sample_rate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return no_output();

    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(std::min<std::uint32_t>(sample_rate, INT32_MAX));
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    // About 20 ms per device buffer: closing the device waits for the one being played.
    Uint16 buffer = 256;
    while (buffer < 4096 && buffer * 50U < sample_rate) buffer = static_cast<Uint16>(buffer * 2);
    wanted.samples = buffer;
    // No allowed changes: SDL converts our format to whatever the device takes.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        Error error = no_output();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return error;
    }
    std::shared_ptr<SDL_AudioDeviceID> device(new SDL_AudioDeviceID(id), DeviceCloser{});

    // SDL takes at most 4 GiB per call; whole frames of all channels per piece.
    const std::size_t frame = std::max<std::uint32_t>(channels, 1);
    const std::size_t piece = (std::size_t{1} << 28) / frame * frame;
    for (std::size_t at = 0; at < samples->size(); at += piece) {
        const std::size_t count = std::min(piece, samples->size() - at);
        if (SDL_QueueAudio(id, samples->data() + at, static_cast<Uint32>(count * sizeof(float))) !=
            0) {
            return no_output();
        }
    }
    SDL_PauseAudioDevice(id, 0);

    AudioOutput output;
    output.still_queued = [id] { return SDL_GetQueuedAudioSize(id) > 0; };
    output.device = std::move(device);
    return output;
}

}  // namespace chirpex
