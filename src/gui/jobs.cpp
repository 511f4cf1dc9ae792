// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "codec/audio_plan.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/framing.h"
#include "codec/header.h"
#include "codec/message_bits.h"
#include "codec/text.h"
#include "codec/wav.h"

namespace chirpex {

namespace {

// Builds the bits of the field that input_kind picks. An empty integer field and a missing chosen
// file give no bits rather than an error, and the text and bit fields go to message_bits as they
// are.
Result<BitList> current_input_bits(const WindowState& state) {
    switch (state.input_kind) {
        case MessageKind::Text:
            return message_bits(MessageKind::Text, state.text);
        case MessageKind::Integer:
            // An empty field is no message yet, not a malformed number.
            if (trim_white_space(state.integer_text).empty()) return BitList{};
            return message_bits(MessageKind::Integer, state.integer_text);
        case MessageKind::Bits:
            return message_bits(MessageKind::Bits, state.bits_text);
        case MessageKind::File:
            if (!state.chosen_file) return BitList{};
            return message_bits(MessageKind::File, state.chosen_file->bytes);
    }
    // Reached only for a kind outside the four handled.
    return BitList{};
}

std::string format_mismatch_text(const WavAudio& audio, const FramePlan& plan) {
    return "this file is " + std::to_string(audio.sample_rate) + " Hz with " +
           std::to_string(audio.channels) + " channel(s); the current settings need " +
           std::to_string(plan.sr) + " Hz with " + std::to_string(plan.channels());
}

}  // namespace

// Counts the frames the samples make, for use as the progress total, never below 1. With n 1024
// and 2 channels, 10000 samples give 4 frames and 100 samples give 1. n times channels must not be
// zero.
std::uint64_t decoded_frame_count(const FramePlan& plan, std::uint64_t sample_count) {
    return std::max<std::uint64_t>(sample_count / (plan.n * plan.channels()), 1);
}

void recompute_input_bits(WindowState& state) {
    // The old bits go first: a large input needs the room for its new ones.
    state.input_bits = BitList{};
    // A failed allocation leaves an out-of-memory error in place of the bits instead of ending the
    // window.
    try {
        state.input_bits = current_input_bits(state);
    } catch (const std::bad_alloc&) {
        state.input_bits = Error{kOutOfMemoryText};
    }
}

namespace {

void encoding_start(WindowState& state) {
    Result<FramePlan> plan = plan_for_settings(state.settings);
    if (!plan) {
        state.status = plan.error();
        return;
    }
    // Input bits that hold an error start no job and set no status.
    if (!state.input_bits) return;

    // The job takes its own copy of the input bits, so the window keeps its own while the encoding
    // runs.
    EncodeJob job{.plan = std::move(*plan),
                  .bits = *state.input_bits,
                  .progress = std::make_shared<ProgressCounter>(0),
                  .context = state.context,
                  .kind = state.input_kind};
    const std::uint64_t total = frame_count(job.plan, job.bits.size());
    // The receiver is taken from the job's sender before the job is moved into the thread.
    Worker worker{.receiver = job.sender.get_future(),
                  .progress = job.progress,
                  .label = "Encoding",
                  .total = total};
    // When the thread is refused, the worker already in state is left as it was.
    if (!start_job_thread([job = std::move(job)]() mutable { encode_job(std::move(job)); })) {
        state.status = kThreadRefusedText;
        return;
    }
    state.worker = std::move(worker);
    state.status = "Encoding";
}

void decoding_start(WindowState& state, std::string source, std::shared_ptr<const ByteList> wav) {
    // A null buffer is passed as an empty span rather than dereferenced.
    Result<WavAudio> audio =
        read_wav(wav ? std::span<const std::uint8_t>(*wav) : std::span<const std::uint8_t>());
    // This call's share of the WAV bytes is dropped once they are read into samples, so they can
    // be freed while the job runs if nothing else holds them.
    wav.reset();
    if (!audio) {
        state.status = audio.error();
        return;
    }
    Result<AudioPlan> plan = plan_for_audio(*audio, state.settings, state.input_kind);
    // Only the samples go on to the job, so the header is dropped once the plan has been made from
    // it.
    audio->header.reset();
    if (!plan) {
        state.status = plan.error();
        return;
    }
    // A refused fit is reported with the file's and the plan's rate and channels.
    if (!audio_fits_plan(*audio, plan->plan)) {
        state.status = format_mismatch_text(*audio, plan->plan);
        return;
    }

    const std::uint64_t total = decoded_frame_count(plan->plan, audio->samples.size());
    DecodeJob job{.plan = std::move(plan->plan),
                  .samples = std::move(audio->samples),
                  .source = std::move(source),
                  .progress = std::make_shared<ProgressCounter>(0),
                  .context = state.context,
                  .view_kind = plan->kind};
    Worker worker{.receiver = job.sender.get_future(),
                  .progress = job.progress,
                  .label = "Decoding",
                  .total = total};
    if (!start_job_thread([job = std::move(job)]() mutable { decode_job(std::move(job)); })) {
        state.status = kThreadRefusedText;
        return;
    }
    state.worker = std::move(worker);
    state.status = "Decoding";
    // The window turns to the audio-to-binary direction only once the job has started.
    state.mode = WindowMode::AudioToBinary;
}

}  // namespace

// The window's thread runs out of memory too when a large input or file is copied or read: the
// start is refused and the window goes on.
void start_encoding(WindowState& state) {
    try {
        encoding_start(state);
    } catch (const std::bad_alloc&) {
        state.status = kOutOfMemoryText;
    }
}

void start_decoding(WindowState& state, std::string source, std::shared_ptr<const ByteList> wav) {
    try {
        decoding_start(state, std::move(source), std::move(wav));
    } catch (const std::bad_alloc&) {
        state.status = kOutOfMemoryText;
    }
}

// Runs on the job's thread: frames the bits, encodes the frames while counting progress, and
// writes a WAV whose header names the message kind. Any failure is sent as Failed. Samples and WAV
// are shared as const, so the window can pass the WAV on to a decoding without copying it.
void encode_job(EncodeJob job) {
    run_job(std::move(job.sender), job.context, [&job]() -> WorkerMessage {
        FramedMessage framed = frame_message(job.plan, job.bits);
        // The bits are released once framed, so only the framed copy stays in memory while
        // encoding.
        job.bits = BitList{};
        Result<SampleList> samples = encode_frames(job.plan, framed.frames, *job.progress);
        if (!samples) return Failed{samples.error()};
        Result<ByteList> wav = write_wav_with_header(job.plan, *samples, kind_name(job.kind));
        if (!wav) return Failed{wav.error()};
        return EncodeOutcome{.plan = std::move(job.plan),
                             .framed = std::move(framed),
                             .samples = std::make_shared<const SampleList>(std::move(*samples)),
                             .wav = std::make_shared<const ByteList>(std::move(*wav)),
                             .kind = job.kind};
    });
}

void decode_job(DecodeJob job) {
    run_job(std::move(job.sender), job.context, [&job]() -> WorkerMessage {
        Result<DecodeReport> report = decode_samples(job.plan, job.samples, *job.progress);
        // The samples are released before the report is sent.
        job.samples = {};
        if (!report) return Failed{report.error()};
        return DecodeOutcome{.source = std::move(job.source),
                             .plan = std::move(job.plan),
                             .report = std::move(*report),
                             .view_kind = job.view_kind};
    });
}

// Never blocks: no receiver means Closed, and an unready one means Nothing. get consumes the
// future, so the poll after a message returns Closed. A sender dropped without a message raises
// std::future_error, also reported as Closed.
Polled poll_worker(Worker& worker) {
    if (!worker.receiver.valid()) return {Poll::Closed, std::nullopt};
    if (worker.receiver.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return {Poll::Nothing, std::nullopt};
    }
    try {
        return {Poll::Message, worker.receiver.get()};
    } catch (const std::future_error&) {
        return {Poll::Closed, std::nullopt};
    }
}

}  // namespace chirpex
