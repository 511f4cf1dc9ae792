#include "codec/audio_plan.h"
#include "codec/bits.h"
#include "codec/decoder.h"
#include "codec/file_io.h"
#include "codec/header.h"
#include "codec/plan.h"
#include "codec/wav.h"
#include "commands.h"

namespace chirpex {

std::string with_raw_bit_count(const std::string& failure, std::uint64_t raw_bits) {
    return failure + " (" + std::to_string(raw_bits) + " raw bits decoded)";
}

Status decode_command(const CliArgs& args, Console& console) {
    if (!args.positional) return Error{"decode needs a WAV file"};
    Result<WavAudio> audio = [&]() -> Result<WavAudio> {
        // Bounded, so that an endless input ends; the bytes go as soon as the samples are made.
        Result<FileBytes> bytes = read_file_bytes(*args.positional, kMaxWavFileBytes, may_be_wav);
        if (!bytes) return std::move(bytes).take_error();
        if (bytes->size() > kMaxWavFileBytes) {
            return Error{*args.positional + ": the file is longer than a WAV file can be (" +
                         std::to_string(kMaxWavFileBytes) + " bytes)"};
        }
        return read_wav(bytes->bytes());
    }();
    if (!audio) return std::move(audio).take_error();

    Result<AudioPlan> setup = plan_for_audio(*audio, args.settings, MessageKind::Text);
    if (!setup) return std::move(setup).take_error();
    const FramePlan& plan = setup->plan;
    if (!audio_fits_plan(*audio, plan)) {
        return Error{"this file is " + std::to_string(audio->sample_rate) + " Hz with " +
                     std::to_string(audio->channels) + " channel(s) but the settings call for " +
                     std::to_string(plan.sr) + " Hz with " + std::to_string(plan.channels())};
    }

    ProgressCounter progress{0};
    Result<DecodeReport> report = decode_samples(plan, audio->samples, progress);
    if (!report) return std::move(report).take_error();
    for (const std::string& warning : report->warnings) console.err += "warning: " + warning + "\n";
    if (!report->message) {
        return Error{with_raw_bit_count(report->message.error(), report->raw_bits.size())};
    }
    const BitList& message = *report->message;
    console.err += std::to_string(report->frames.size()) + " frames, " +
                   std::to_string(report->chunks.size()) + " chunks, " +
                   std::to_string(message.size()) + " message bits\n";

    if (!args.out) {
        console.out += render_message(args.as_kind.value_or(setup->kind), message);
        console.out += '\n';
        return {};
    }
    if (message.size() % 8 != 0) {
        return Error{
            "the message is not a whole number of bytes, so it cannot be written as a file"};
    }
    Result<OutputFile> file = OutputFile::create(*args.out);
    if (!file) return std::move(file).take_error();
    const ByteList bytes = bits_to_bytes(message);
    if (Status written = file->write(bytes); !written) {
        // A reader that left (a pipe into `head`) wanted no more, as on standard output.
        if (file->reader_left()) return {};
        return written;
    }
    if (Status committed = file->commit(); !committed) return committed;
    console.err += "wrote " + *args.out + "\n";
    return {};
}

}  // namespace chirpex
