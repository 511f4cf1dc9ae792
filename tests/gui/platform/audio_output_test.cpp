// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/platform/audio_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "codec/file_io.h"

namespace chirpex {
namespace {

using namespace std::chrono_literals;

// Builds `count` samples rising from 0.001 in steps of 0.001. None of them is zero, so any zero in
// the device output can only be added silence.
std::shared_ptr<const SampleList> ramp(std::size_t count) {
    auto samples = std::make_shared<SampleList>(count);
    for (std::size_t i = 0; i < count; ++i) (*samples)[i] = 0.001F * static_cast<float>(i + 1);
    return samples;
}

// Polls every 5 ms until nothing is queued, and returns false once the limit has passed.
bool drains_within(const AudioOutput& output, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output.still_queued()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(AudioOutput, PlaysAndReportsWhatIsStillQueued) {
    // The dummy driver takes audio without any sound device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // One second at the default plan's rate stays queued for a while.
    Result<AudioOutput> long_sound = play_on_default_output(ramp(250000), 1, 250000);
    ASSERT_TRUE(long_sound.ok()) << long_sound.error();
    EXPECT_TRUE(long_sound->still_queued());
    long_sound = Error{"released"};  // closing the device silences it

    // 200 samples over two channels make 100 frames, which last 12.5 ms at 8,000 Hz, so five
    // seconds is ample.
    Result<AudioOutput> short_sound = play_on_default_output(ramp(200), 2, 8000);
    ASSERT_TRUE(short_sound.ok()) << short_sound.error();
    EXPECT_TRUE(drains_within(*short_sound, 5s));
}

TEST(AudioOutput, NoDeviceIsAnErrorWithTheSystemsReason) {
    // An unknown driver name makes opening fail, and the error must carry the prefix followed by
    // some reason.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    const Result<AudioOutput> output = play_on_default_output(ramp(100), 1, 8000);
    ASSERT_FALSE(output.ok());
    const std::string prefix = "No audio output: ";
    EXPECT_EQ(output.error().substr(0, prefix.size()), prefix);
    EXPECT_GT(output.error().size(), prefix.size());
}

TEST(AudioOutput, TheDeviceGetsExactlyTheSamplesAfterItsLeadOfSilence) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("chirpex_disk_audio_" + std::to_string(getpid()));
    // The disk driver writes every sample the device plays into the file named by
    // SDL_DISKAUDIOFILE.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.string().c_str(), 1);
#ifdef _WIN32
    // SDL's getenv on Windows hands out one buffer for every variable: the delay, read after the
    // file's name, would overwrite that name. Real time costs 0.12 s here.
    unsetenv("SDL_DISKAUDIODELAY");
#else
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // milliseconds per device buffer: no real time
#endif
    const auto samples = ramp(2 * 30000);  // stereo, an odd count of device buffers
    {
        // The enclosing braces end `output`, closing the device, so the file is complete before it
        // is read.
        Result<AudioOutput> output = play_on_default_output(samples, 2, 250000);
        ASSERT_TRUE(output.ok()) << output.error();
        ASSERT_TRUE(drains_within(*output, 10s));
    }
    const Result<ByteList> written = read_whole_file(file.string());
    std::filesystem::remove(file);
    ASSERT_TRUE(written.ok()) << written.error();
    std::vector<float> played(written->size() / sizeof(float));
    // The bytes are taken as floats in native byte order; memcpy copies them without aliasing the
    // byte buffer.
    std::memcpy(played.data(), written->data(), played.size() * sizeof(float));

    // Counts the leading zeros, which are the silence the device plays before the sound.
    std::size_t lead = 0;
    while (lead < played.size() && played[lead] == 0.0F) ++lead;
    ASSERT_GE(played.size() - lead, samples->size());
    EXPECT_EQ(lead % 2, 0U) << "the silence is whole stereo frames";
    // After that silence, the samples must follow unchanged and in order, with only zeros after
    // them.
    EXPECT_TRUE(std::equal(samples->begin(), samples->end(), played.begin() + lead));
    for (std::size_t i = lead + samples->size(); i < played.size(); ++i) {
        ASSERT_EQ(played[i], 0.0F) << "silence after the sound, at " << i;
    }
}

}  // namespace
}  // namespace chirpex
