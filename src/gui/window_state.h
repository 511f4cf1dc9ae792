// SPDX-License-Identifier: GPL-2.0-or-later
// The one record the whole window works on, and the window's own types.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codec/bits.h"
#include "codec/decoder.h"
#include "codec/framing.h"
#include "codec/large_memory.h"
#include "codec/plan.h"
#include "codec/result.h"
#include "codec/settings.h"
#include "codec/workers.h"
#include "gui/platform/audio_output.h"
#include "gui/platform/native_dialogs.h"
#include "gui/toolkit/toolkit_context.h"

namespace chirpex {

enum class WindowMode : std::uint8_t { BinaryToAudio = 0, AudioToBinary = 1 };

struct EncodeOutcome {
    FramePlan plan;
    FramedMessage framed;
    std::shared_ptr<const SampleList> samples;  // channels interleaved, left first
    std::shared_ptr<const ByteList> wav;        // the whole file, settings header included
    MessageKind kind = MessageKind::Text;
};

struct DecodeOutcome {
    std::string source;  // the opened file's path, or "this encoding"
    FramePlan plan;
    DecodeReport report;
    MessageKind view_kind = MessageKind::Text;
};

struct Failed {
    std::string text;
};

// What a job sends back, exactly once.
using WorkerMessage = std::variant<EncodeOutcome, DecodeOutcome, Failed>;

// The running background job as the window sees it. A promise that dies unset reads as a
// channel closed without a message.
struct Worker {
    std::future<WorkerMessage> receiver;
    std::shared_ptr<ProgressCounter> progress;
    const char* label = "Encoding";  // "Encoding" or "Decoding"
    std::uint64_t total = 1;
};

struct ChosenFile {
    std::filesystem::path path;
    ByteList bytes;
};

// The platform services the window's cards reach; tests replace them.
struct WindowPlatform {
    // Native open dialog, optionally with one filter; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(const std::optional<FileFilter>& filter)>
        open_file;
    // Native save dialog with one filter and a suggested name; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(const FileFilter& filter,
                                                       const std::string& suggested_name)>
        save_file;
    // Opens the default output device and starts playing the interleaved samples.
    std::function<Result<AudioOutput>(std::shared_ptr<const SampleList> samples,
                                      std::uint32_t channels, std::uint32_t sample_rate)>
        play;
};

struct WindowState {
    std::shared_ptr<ToolkitContext> context;
    std::shared_ptr<const WindowPlatform> platform;
    Settings settings;
    WindowMode mode = WindowMode::BinaryToAudio;
    MessageKind input_kind = MessageKind::Text;
    std::string text;
    std::string integer_text;
    std::string bits_text;
    std::optional<ChosenFile> chosen_file;
    Result<BitList> input_bits = BitList{};
    std::uint32_t lut_probe = 1;
    std::optional<EncodeOutcome> encoded;
    std::uint64_t encode_frame = 0;
    std::optional<DecodeOutcome> decoded;
    std::uint64_t decode_frame = 0;
    std::optional<Worker> worker;
    std::string status = "Ready";
    std::optional<AudioOutput> audio;
};

}  // namespace chirpex
