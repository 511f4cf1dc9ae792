#include <cmath>

#include "codec/bits.h"
#include "codec/encoder.h"
#include "codec/framing.h"
#include "codec/header.h"
#include "codec/plan.h"
#include "codec/text.h"
#include "commands.h"
#include "codec/file_io.h"

namespace chirpex {

namespace {

struct MessageInput {
    BitList bits;
    MessageKind kind;
};

Result<MessageInput> message_input(const CliArgs& args) {
    const int given = args.text.has_value() + args.integer.has_value() + args.bits.has_value() +
                      args.file.has_value();
    if (given != 1) return Error{"give exactly one of --text, --int, --bits, --file"};
    if (args.text)
        return MessageInput{bytes_to_bits(std::string_view(*args.text)), MessageKind::Text};
    if (args.integer) {
        Result<BitList> bits = integer_to_bits(*args.integer);
        if (!bits) return std::move(bits).take_error();
        return MessageInput{std::move(*bits), MessageKind::Integer};
    }
    if (args.bits) {
        Result<BitList> bits = parse_bit_string(*args.bits);
        if (!bits) return std::move(bits).take_error();
        return MessageInput{std::move(*bits), MessageKind::Bits};
    }
    Result<ByteList> bytes = read_whole_file(*args.file);
    if (!bytes) return std::move(bytes).take_error();
    return MessageInput{bytes_to_bits(*bytes), MessageKind::File};
}

}  // namespace

Status encode_command(const CliArgs& args, Console& console) {
    if (!args.out) return Error{"encode needs -o out.wav"};
    Result<MessageInput> input = message_input(args);
    if (!input) return std::move(input).take_error();
    Result<FramePlan> plan = plan_for_settings(args.settings);
    if (!plan) return std::move(plan).take_error();

    const FramedMessage framed = frame_message(*plan, input->bits);
    ProgressCounter progress{0};
    Result<std::vector<float>> samples = encode_frames(*plan, framed.frames, progress);
    if (!samples) return std::move(samples).take_error();
    Result<ByteList> wav = write_wav_with_header(*plan, *samples, kind_name(input->kind));
    if (!wav) return std::move(wav).take_error();
    samples.value() = {};
    if (Status written = write_whole_file(*args.out, *wav); !written) return written;

    const double seconds = (static_cast<double>(plan->n) / static_cast<double>(plan->sr)) *
                           static_cast<double>(framed.frames.size());
    const auto top_tone = static_cast<std::uint32_t>(std::pow(10.0, args.settings.digits) - 1);
    console.err += std::to_string(framed.message_bits) + " bits -> " +
                   std::to_string(framed.chunks.size()) + " chunks of " +
                   std::to_string(plan->table.chunk_bits) + " bits -> " +
                   std::to_string(framed.frames.size()) + " frames, " + format_fixed(seconds, 1) +
                   " s, " + std::to_string(plan->sr) + " Hz sample rate, top tone " +
                   format_fixed(tone_hz(*plan, top_tone), 1) + " Hz\nwrote " + *args.out + " (" +
                   std::to_string(wav->size()) + " bytes)\n";
    return {};
}

}  // namespace chirpex
