// SPDX-License-Identifier: GPL-2.0-or-later
#include <array>
#include <optional>

#include "codec/audio_plan.h"
#include "codec/bits.h"
#include "codec/decoder.h"
#include "codec/file_io.h"
#include "codec/file_io_os.h"
#include "codec/header.h"
#include "codec/plan.h"
#include "codec/wav.h"
#include "codec/wav_file.h"
#include "commands.h"

namespace chirpex {

std::string with_raw_bit_count(const std::string& failure, std::uint64_t raw_bits) {
    // E.g. the failure "bad frame" with 40 raw bits gives "bad frame (40 raw bits decoded)".
    return failure + " (" + std::to_string(raw_bits) + " raw bits decoded)";
}

namespace {

Error too_long(const std::string& path) {
    return Error{path + ": the file is longer than a WAV file can be (" +
                 std::to_string(kMaxWavFileBytes) + " bytes)"};
}

// A regular file is decoded where it lies: its layout first (the first 12 bytes before all
// else, so that a large file that is no WAV is refused at once), then each worker reads its
// own frames.
Result<WavFileSource> open_regular_wav(const std::string& path) {
    Result<InputFile> file = InputFile::open(path);
    if (!file) return std::move(file).take_error();
    // Only a file above the limit reads its start here: one that does not look like a WAV is
    // refused as such, and one that does gets the size error; a file within the limit goes
    // straight on to open_wav_file.
    if (file->regular_size() > kMaxWavFileBytes) {
        std::array<std::uint8_t, 12> start{};
        if (Status read = file->read_at(0, start); !read) return std::move(read).take_error();
        if (!may_be_wav(start)) return Error{"not a WAV file"};
        return too_long(path);
    }
    return open_wav_file(std::move(*file));
}

// Anything else (a pipe, a device) can be read only once, from its start: read whole, bounded
// so that an endless input ends; the bytes go as soon as the samples are made.
Result<WavAudio> read_whole_wav(const std::string& path) {
    Result<FileBytes> bytes = read_file_bytes(path, kMaxWavFileBytes, may_be_wav);
    if (!bytes) return std::move(bytes).take_error();
    // The size is checked again against the same limit, and anything larger is reported as too
    // long rather than parsed.
    if (bytes->size() > kMaxWavFileBytes) return too_long(path);
    return read_wav(bytes->bytes());
}

// The WAV either way, and what the command asks of it.
struct InputWav {
    // open_input_wav sets exactly one of these two, and each accessor reads whole whenever
    // streamed is empty.
    std::optional<WavFileSource> streamed;
    std::optional<WavAudio> whole;

    std::uint64_t channels() const {
        return streamed ? streamed->layout.channels : whole->channels;
    }
    std::uint32_t sample_rate() const {
        return streamed ? streamed->layout.sample_rate : whole->sample_rate;
    }
    Result<AudioPlan> plan(const Settings& settings) const {
        // Both kinds of input are planned with MessageKind::Text; the plan's kind is what
        // decode_command shows when --as is not given.
        return streamed ? plan_for_audio(streamed->layout, settings, MessageKind::Text)
                        : plan_for_audio(*whole, settings, MessageKind::Text);
    }
    bool fits(const FramePlan& plan) const {
        return streamed ? audio_fits_plan(streamed->layout, plan) : audio_fits_plan(*whole, plan);
    }
    Result<DecodeReport> decode(const FramePlan& plan, ProgressCounter& progress) const {
        // A streamed file is decoded from its sample count and its frame reader, and a whole one
        // from the samples held in memory.
        return streamed ? decode_recording(plan, streamed->layout.sample_count(), streamed->frames,
                                           progress)
                        : decode_samples(plan, whole->samples, progress);
    }
};

Result<InputWav> open_input_wav(const std::string& path) {
    InputWav input;
    // Whether the path names a regular file picks how it is read: in place for a regular file,
    // whole otherwise.
    if (names_regular_file(path)) {
        Result<WavFileSource> streamed = open_regular_wav(path);
        if (!streamed) return std::move(streamed).take_error();
        input.streamed.emplace(std::move(*streamed));
    } else {
        Result<WavAudio> whole = read_whole_wav(path);
        if (!whole) return std::move(whole).take_error();
        input.whole.emplace(std::move(*whole));
    }
    return input;
}

}  // namespace

Status decode_command(const CliArgs& args, Console& console) {
    if (!args.positional) return Error{"decode needs a WAV file"};
    const Result<InputWav> audio = open_input_wav(*args.positional);
    // audio is const, so its error is copied into a new Error rather than moved out.
    if (!audio) return Error{audio.error()};

    Result<AudioPlan> setup = audio->plan(args.settings);
    if (!setup) return std::move(setup).take_error();
    const FramePlan& plan = setup->plan;
    // The settings must agree with the file, e.g. "this file is 8000 Hz with 1 channel(s) but the
    // settings call for 44100 Hz with 2".
    if (!audio->fits(plan)) {
        return Error{"this file is " + std::to_string(audio->sample_rate()) + " Hz with " +
                     std::to_string(audio->channels()) + " channel(s) but the settings call for " +
                     std::to_string(plan.sr) + " Hz with " + std::to_string(plan.channels())};
    }

    ProgressCounter progress{0};
    Result<DecodeReport> report = audio->decode(plan, progress);
    if (!report) return std::move(report).take_error();
    // Warnings go to standard error even when the message then fails to decode.
    for (const std::string& warning : report->warnings) console.err += "warning: " + warning + "\n";
    if (!report->message) {
        // The count of raw bits decoded so far goes with the failure.
        return Error{with_raw_bit_count(report->message.error(), report->raw_bits.size())};
    }
    const BitList& message = *report->message;
    console.err += std::to_string(report->frames.size()) + " frames, " +
                   std::to_string(report->chunks.size()) + " chunks, " +
                   std::to_string(message.size()) + " message bits\n";

    if (!args.out) {
        // --as overrides the plan's kind, and a line end follows the rendered message.
        console.out += render_message(args.as_kind.value_or(setup->kind), message);
        console.out += '\n';
        return {};
    }
    // A file holds whole bytes, so e.g. 12 message bits are refused here, although they could
    // still be shown on standard output.
    if (message.size() % 8 != 0) {
        return Error{
            "the message is not a whole number of bytes, so it cannot be written as a file"};
    }
    Result<OutputFile> file = OutputFile::create(*args.out);
    if (!file) return std::move(file).take_error();
    const ByteList bytes = bits_to_bytes(message);
    // A failed write returns before commit, so the file is never committed.
    if (Status written = file->write(bytes); !written) {
        // A reader that left (a pipe into `head`) wanted no more, as on standard output.
        if (file->reader_left()) return {};
        return written;
    }
    // "wrote" is printed only once the commit has succeeded.
    if (Status committed = file->commit(); !committed) return committed;
    console.err += "wrote " + *args.out + "\n";
    return {};
}

}  // namespace chirpex
