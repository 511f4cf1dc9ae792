// SPDX-License-Identifier: GPL-2.0-or-later
#include <optional>

#include "codec/bits.h"
#include "codec/encoder.h"
#include "codec/file_io.h"
#include "codec/framing.h"
#include "codec/header.h"
#include "codec/message_bits.h"
#include "codec/plan.h"
#include "codec/text.h"
#include "commands.h"

namespace chirpex {

namespace {

struct MessageInput {
    BitList bits;
    MessageKind kind;
};

template <class Input>
Result<MessageInput> kind_input(MessageKind kind, const Input& input) {
    Result<BitList> bits = message_bits(kind, input);
    if (!bits) return std::move(bits).take_error();
    return MessageInput{std::move(*bits), kind};
}

// The frames of a message of `bytes` bytes; beyond any real file's size the count only has to
// stay too large.
std::uint64_t frames_for_bytes(const FramePlan& plan, std::uint64_t bytes) {
    const std::uint64_t bits = bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8;
    return frame_count(plan, bits);
}

// `plan` only bounds the read of a file. A regular file's size tells before any read whether
// its message can be encoded, and then the encoder's own refusal answers; an input whose length
// only reading tells (it may be endless) is refused once it has passed the longest message that
// the settings can carry. Without a plan, the settings' own error follows a read that shows the
// input can be read at all, so no more of it than its first byte is needed.
Result<MessageInput> message_input(const CliArgs& args, const Result<FramePlan>& plan) {
    const int given = args.text.has_value() + args.integer.has_value() + args.bits.has_value() +
                      args.file.has_value();
    if (given != 1) return Error{"give exactly one of --text, --int, --bits, --file"};
    if (args.text) return kind_input(MessageKind::Text, *args.text);
    if (args.integer) return kind_input(MessageKind::Integer, *args.integer);
    if (args.bits) return kind_input(MessageKind::Bits, *args.bits);
    const std::uint64_t max_bytes = plan ? max_message_bits(*plan) / 8 : 0;
    Status refused;
    const auto worth_starting = [&](std::uint64_t regular_size) {
        if (!plan || regular_size <= max_bytes) return true;
        refused = check_frame_count(*plan, frames_for_bytes(*plan, regular_size));
        return refused.ok();
    };
    Result<FileBytes> bytes = read_file_bytes(*args.file, max_bytes, {}, worth_starting);
    if (!bytes) return std::move(bytes).take_error();
    if (!refused) return std::move(refused).take_error();
    if (plan && bytes->size() > max_bytes) {
        return Error{*args.file + ": the file is longer than the " + std::to_string(max_bytes) +
                     " bytes that these settings can encode"};
    }
    return kind_input(MessageKind::File, bytes->bytes());
}

}  // namespace

Status encode_command(const CliArgs& args, Console& console) {
    if (!args.out) return Error{"encode needs -o out.wav"};
    Result<FramePlan> plan = plan_for_settings(args.settings);
    Result<MessageInput> input = message_input(args, plan);
    if (!input) return std::move(input).take_error();
    if (!plan) return std::move(plan).take_error();

    const FramedMessage framed = frame_message(*plan, input->bits);
    ProgressCounter progress{0};
    // The file is opened only once the audio is known to fit in a WAV file, so that audio too
    // large leaves nothing behind, and before any work, so that its errors come first; its first
    // byte is written only once the first frame is made, so that a run that cannot start leaves
    // the file it replaces as it was.
    std::optional<OutputFile> file;
    WavSink sink;
    sink.open = [&]() -> Status {
        Result<OutputFile> created = OutputFile::create(*args.out);
        if (!created) return std::move(created).take_error();
        file.emplace(std::move(*created));
        return {};
    };
    sink.write = [&](std::span<const std::uint8_t> bytes) { return file->write(bytes); };
    const Result<std::uint64_t> wav_bytes =
        stream_encoded_wav(*plan, framed.frames, kind_name(input->kind), progress, sink);
    if (!wav_bytes) {
        // A reader that left (a pipe into `head`) wanted no more, as on standard output.
        if (file && file->reader_left()) return {};
        return Error{wav_bytes.error()};
    }
    if (Status written = file->commit(); !written) return written;

    const double seconds = (static_cast<double>(plan->n) / static_cast<double>(plan->sr)) *
                           static_cast<double>(framed.frames.size());
    console.err += std::to_string(framed.message_bits) + " bits -> " +
                   std::to_string(framed.chunks.size()) + " chunks of " +
                   std::to_string(plan->table.chunk_bits) + " bits -> " +
                   std::to_string(framed.frames.size()) + " frames, " + format_fixed(seconds, 1) +
                   " s, " + std::to_string(plan->sr) + " Hz sample rate, top tone " +
                   format_fixed(tone_hz(*plan, top_tone(*plan)), 1) + " Hz\nwrote " + *args.out +
                   " (" + std::to_string(*wav_bytes) + " bytes)\n";
    return {};
}

}  // namespace chirpex
