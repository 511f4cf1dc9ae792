// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/jobs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/file_io.h"
#include "codec/framing.h"
#include "codec/header.h"
#include "codec/wav.h"
#include "plan_support.h"

namespace chirpex {
namespace {

using namespace std::chrono_literals;

// Upper bound on every wait for a job's message or for repaint counts. It is long so that slow
// sanitizer builds do not fail at random, yet a job that hangs still fails the test instead of
// blocking it forever.
constexpr auto kPatience = 120s;

// Tiny frames (250 samples) so that jobs end at once, also under the sanitizers.
const Settings kSmall{.step_hz = 100, .frame_secs = 0.01, .digits = 2};
// The same tiny frames with three digits and two channels. Tests encode with these and then switch
// the window to kSmall, so a decoding can only succeed by reading the settings back from the file.
const Settings kSmallStereo{.step_hz = 100, .frame_secs = 0.01, .digits = 3, .stereo = true};

// A toolkit context whose repaint requests are counted and can be waited for.
struct Repaints {
    // Guards count; the repaint callback runs on job threads while the test thread waits.
    std::mutex mutex;
    // Notified after each increment so that wait_for can recheck its predicate.
    std::condition_variable changed;
    // Repaint requests seen since construction; it only grows, so tests wait for a running total
    // rather than a difference.
    int count = 0;

    // Returns true once at least `at_least` repaints have been counted, or false after kPatience.
    // It returns at once if the count is already reached. The predicate form also absorbs spurious
    // wakeups.
    bool wait_for(int at_least) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return count >= at_least; });
    }
};

// Builds a fresh context per call. The lambda captures the shared_ptr by value, so the counter
// stays alive for a job thread that repaints after the fixture's window or its state is gone.
std::shared_ptr<ToolkitContext> counting_context(const std::shared_ptr<Repaints>& repaints) {
    auto context = std::make_shared<ToolkitContext>();
    context->request_repaint = [repaints] {
        std::lock_guard lock(repaints->mutex);
        ++repaints->count;
        repaints->changed.notify_all();
    };
    // Delayed repaints are accepted and ignored, so only immediate requests appear in the count.
    context->request_repaint_after = [](std::chrono::milliseconds) {};
    return context;
}

// A WAV as the window writes it, holding the message of `bits` under `settings`.
std::shared_ptr<const ByteList> encoded_wav(const Settings& settings, const BitList& bits,
                                            std::string_view kind) {
    const FramePlan plan = plan_of(settings);
    // A throwaway counter; its final value is not checked here.
    ProgressCounter progress{0};
    SampleList samples = encode_frames(plan, frame_message(plan, bits).frames, progress).value();
    // value() has no fallback, so a codec refusal here ends the test rather than producing an
    // empty file.
    return std::make_shared<const ByteList>(write_wav_with_header(plan, samples, kind).value());
}

// The same file without its settings chunk, as any other program would write it.
std::shared_ptr<const ByteList> without_settings_chunk(const ByteList& wav) {
    ByteList out = wav;
    // 12 bytes of RIFF id, size and WAVE, plus an 8-byte fmt header and its 16-byte body, give 36.
    const std::size_t at = 36;  // after RIFF, WAVE and a 16-byte fmt chunk
    // Checks the chunk id before cutting, so a layout change fails the test instead of silently
    // cutting other bytes.
    EXPECT_EQ(std::string(out.begin() + at, out.begin() + at + 4), "CHRX");
    // Little-endian chunk size. The top byte is widened to uint32 before the 24-bit shift, so it
    // cannot land in the sign bit of an int.
    const std::uint32_t size = out[at + 4] | out[at + 5] << 8 | out[at + 6] << 16 |
                               static_cast<std::uint32_t>(out[at + 7]) << 24;
    // 8 header bytes plus the body, plus one pad byte when the size is odd, since RIFF chunks are
    // word aligned. For example, size 21 removes 8 + 21 + 1 = 30 bytes.
    const std::size_t removed = 8 + size + size % 2;
    out.erase(out.begin() + at, out.begin() + at + removed);
    // The RIFF size counts everything after the id and size fields, hence the 8 subtracted. It is
    // rewritten little-endian at bytes 4 to 7 so that readers accept the shortened file.
    const std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return std::make_shared<const ByteList>(std::move(out));
}

class JobsTest : public ::testing::Test {
  protected:
    // Every job a fixture test starts therefore reports its repaints to `repaints`.
    JobsTest() { state.context = counting_context(repaints); }

    // Waits for the stored job's message and empties `worker`, as the update loop does.
    std::optional<WorkerMessage> finish() {
        // Calling finish without a running job is a test error, not a crash.
        if (!state.worker) {
            ADD_FAILURE() << "no job was started";
            return std::nullopt;
        }
        // The Worker is moved out and the optional reset, so state.worker is empty afterwards. A
        // following start in the same test begins from an idle window.
        Worker worker = std::move(*state.worker);
        state.worker.reset();
        // Bounded wait; after it returns ready, poll_worker does not block.
        if (worker.receiver.wait_for(kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "the job sent nothing in time";
            return std::nullopt;
        }
        Polled polled = poll_worker(worker);
        // Both Nothing and Closed become nullopt; callers treat that as a failure.
        if (polled.poll != Poll::Message) return std::nullopt;
        return std::move(polled.message);
    }

    template <class Outcome>
    Outcome finish_with() {
        std::optional<WorkerMessage> message = finish();
        if (!message) {
            ADD_FAILURE() << "the job ended without a message";
            return {};
        }
        if (const Failed* failed = std::get_if<Failed>(&*message)) {
            ADD_FAILURE() << "the job failed: " << failed->text;
            return {};
        }
        return std::get<Outcome>(std::move(*message));
    }

    // Shared so that contexts built by counting_context can keep the counter alive past the
    // fixture.
    std::shared_ptr<Repaints> repaints = std::make_shared<Repaints>();
    WindowState state;
};

// --- recompute_input_bits

using JobsInputBits = JobsTest;

// For each kind, only that kind's text field holds the input and the other two hold "stale".
// Reading the wrong field therefore gives the wrong bits. The status set beforehand must survive,
// because recomputing the bits never touches it.
TEST_F(JobsInputBits, EachKindGivesItsBitsOrItsReadersRefusal) {
    struct Case {
        MessageKind kind;
        std::string input;
        Result<BitList> expected;
    };
    // 42 is 32 + 8 + 2, so it is 101010, most significant bit first. Surrounding white space is
    // ignored. For inputs like "4a" and "-1", the test only asks that the window agrees with
    // integer_to_bits, whatever that gives. In bit text, spaces and commas separate digits.
    const Case cases[] = {
        {MessageKind::Text, "", BitList{}},
        {MessageKind::Text, "\xc3\xa9", bytes_to_bits(std::string_view("\xc3\xa9"))},
        {MessageKind::Integer, "42", BitList{1, 0, 1, 0, 1, 0}},
        {MessageKind::Integer, " \t42\xe3\x80\x80", BitList{1, 0, 1, 0, 1, 0}},
        // Only white space is no message yet, not a malformed number.
        {MessageKind::Integer, " \t\n\xe3\x80\x80", BitList{}},
        {MessageKind::Integer, "4a", integer_to_bits("4a")},
        {MessageKind::Integer, "-1", integer_to_bits("-1")},
        {MessageKind::Bits, "", BitList{}},
        {MessageKind::Bits, "1 0,1", BitList{1, 0, 1}},
        {MessageKind::Bits, "10x", Error{"'x' is not a binary digit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kind_name(c.kind)) + " '" + c.input + "'");
        state.input_kind = c.kind;
        // All three are set together so that a value left over from an earlier case cannot pass
        // for this one.
        state.text = state.integer_text = state.bits_text = "stale";
        (c.kind == MessageKind::Text      ? state.text
         : c.kind == MessageKind::Integer ? state.integer_text
                                          : state.bits_text) = c.input;
        state.status = "Encoded 3 frames";
        recompute_input_bits(state);
        ASSERT_EQ(state.input_bits.ok(), c.expected.ok());
        if (c.expected.ok()) {
            EXPECT_EQ(*state.input_bits, *c.expected);
        } else {
            EXPECT_EQ(state.input_bits.error(), c.expected.error());
        }
        EXPECT_EQ(state.status, "Encoded 3 frames");
    }
}

// Without a chosen file the result is an empty list, and it replaces the earlier error. With a
// file, each byte gives eight bits, most significant first: 0x01 is 00000001 and 0xfe is 11111110.
TEST_F(JobsInputBits, FileKindReadsTheChosenBytesAndNothingWithoutAFile) {
    state.input_kind = MessageKind::File;
    state.input_bits = Error{"an earlier error"};
    recompute_input_bits(state);
    ASSERT_TRUE(state.input_bits.ok());
    EXPECT_TRUE(state.input_bits->empty());

    state.chosen_file = ChosenFile{"a.bin", ByteList{0x01, 0xfe}};
    recompute_input_bits(state);
    ASSERT_TRUE(state.input_bits.ok());
    EXPECT_EQ(*state.input_bits, (BitList{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
}

// --- start_encoding

using JobsStartEncoding = JobsTest;

// With default settings, 1000 bits take 8 frames and half as many, 4, in stereo. An empty message
// still takes one frame. After the job, the progress counter equals the total, so it counts one
// step per frame.
TEST_F(JobsStartEncoding, TotalIsTheFramesTheJobWillMake) {
    struct Case {
        Settings settings;
        std::size_t bits;
        std::uint64_t total;
    };
    const Case cases[] = {
        {Settings{}, 1000, 8},
        {Settings{.stereo = true}, 1000, 4},
        {Settings{}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, stereo " + std::to_string(c.settings.stereo));
        state.settings = c.settings;
        state.input_bits = BitList(c.bits, 1);
        // Starting an encoding must leave the window's mode as it was.
        state.mode = WindowMode::AudioToBinary;
        start_encoding(state);
        ASSERT_TRUE(state.worker);
        EXPECT_EQ(state.worker->total, c.total);
        EXPECT_STREQ(state.worker->label, "Encoding");
        EXPECT_EQ(state.status, "Encoding");
        EXPECT_EQ(state.mode, WindowMode::AudioToBinary);
        // Copied before finish, which empties state.worker and with it the Worker's pointer.
        const std::shared_ptr<ProgressCounter> progress = state.worker->progress;
        const EncodeOutcome outcome = finish_with<EncodeOutcome>();
        EXPECT_EQ(outcome.framed.frames.size(), c.total);
        EXPECT_EQ(progress->load(), c.total);
    }
}

// Bits, settings and kind are taken when the job starts; later edits to the window cannot change
// the outcome.
TEST_F(JobsStartEncoding, SendsTheEncodingOfACopyOfTheInput) {
    state.settings = kSmallStereo;
    state.input_kind = MessageKind::Integer;
    state.integer_text = "123456789";
    recompute_input_bits(state);
    const BitList bits = *state.input_bits;
    start_encoding(state);
    // Edits while the job runs cannot reach it.
    state.settings = kSmall;
    state.input_bits = BitList{1};
    state.input_kind = MessageKind::Text;

    const EncodeOutcome outcome = finish_with<EncodeOutcome>();
    const FramePlan plan = plan_of(kSmallStereo);
    EXPECT_EQ(outcome.plan, plan);
    EXPECT_EQ(outcome.kind, MessageKind::Integer);
    EXPECT_EQ(outcome.framed.message_bits, bits.size());
    EXPECT_EQ(outcome.framed.framed_bits, frame_message(plan, bits).framed_bits);
    ASSERT_TRUE(outcome.samples && outcome.wav);
    // Two interleaved channels give n samples per channel per frame, so frames × n × 2 in total.
    EXPECT_EQ(outcome.samples->size(), outcome.framed.frames.size() * plan.n * 2);

    Result<WavAudio> audio = read_wav(*outcome.wav);
    ASSERT_TRUE(audio.ok()) << audio.error();
    ASSERT_TRUE(audio->header);
    // The written header carries the plan and the kind's name, which is what lets a decoding
    // recover them later.
    EXPECT_EQ(*audio->header, header_text(plan, "integer"));
    EXPECT_EQ(audio->samples.size(), outcome.samples->size());
}

// A refused start keeps the running job and the mode. Only a plan error writes the status; an
// input error alone leaves "Ready". The plan is checked first.
TEST_F(JobsStartEncoding, RefusalsLeaveTheWindowAsItWasButForTheStatus) {
    struct Case {
        Settings settings;
        Result<BitList> input;
        std::string status;  // empty: untouched
    };
    const Settings invalid{.digits = 9};
    const Settings above_nyquist{.step_hz = 1000, .frame_secs = 1, .digits = 6};
    const Case cases[] = {
        {kSmall, Error{"'x' is not a binary digit"}, ""},
        // The plan comes first, so its failure shows even when the input is in error too.
        {invalid, Error{"'x' is not a binary digit"}, plan_for_settings(invalid).error()},
        {invalid, BitList{1, 0}, plan_for_settings(invalid).error()},
        {above_nyquist, BitList{1}, plan_for_settings(above_nyquist).error()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A running job's Worker, to see that a failed start keeps it.
        std::promise<WorkerMessage> running;
        // A fake running job built from a promise; its label and the value sent later identify it.
        state.worker = Worker{
            .receiver = running.get_future(), .progress = nullptr, .label = "Decoding", .total = 3};
        state.settings = c.settings;
        state.input_bits = c.input;
        state.status = "Ready";
        state.mode = WindowMode::AudioToBinary;
        start_encoding(state);
        EXPECT_EQ(state.status, c.status.empty() ? "Ready" : c.status);
        EXPECT_EQ(state.mode, WindowMode::AudioToBinary);
        ASSERT_TRUE(state.worker);
        EXPECT_STREQ(state.worker->label, "Decoding");
        // Sending through the old promise proves the kept Worker is still that same channel.
        running.set_value(Failed{"still the old job"});
        Polled polled = poll_worker(*state.worker);
        ASSERT_EQ(polled.poll, Poll::Message);
        EXPECT_EQ(std::get<Failed>(*polled.message).text, "still the old job");
    }
}

// The start itself still succeeds and makes a worker; the refusal comes back as a Failed message.
// The expected text is taken from encode_frames itself, so the test does not pin its wording.
TEST_F(JobsStartEncoding, AnEncodingTheCodecRefusesIsSentAsFailed) {
    // Over the codec's limit on encoded samples: refused before any frame is made.
    state.input_bits = BitList(150000, 1);
    start_encoding(state);
    ASSERT_TRUE(state.worker);
    const FramePlan plan = plan_of(Settings{});
    ProgressCounter progress{0};
    const std::string refusal =
        encode_frames(plan, frame_message(plan, BitList(150000, 1)).frames, progress).error();
    std::optional<WorkerMessage> message = finish();
    ASSERT_TRUE(message);
    EXPECT_EQ(std::get<Failed>(*message).text, refusal);
    EXPECT_TRUE(repaints->wait_for(1));
}

TEST_F(JobsStartEncoding, AReplacedJobsMessageNeverArrives) {
    state.settings = Settings{.digits = 3};
    state.input_bits = BitList(4000, 1);  // 67 frames: likely still running when replaced
    start_encoding(state);
    const std::shared_ptr<ProgressCounter> first_progress = state.worker->progress;

    state.settings = kSmall;
    state.input_bits = BitList{1, 1, 0};
    start_encoding(state);
    // A fresh counter per job, so the old job's progress cannot reach the new bar.
    EXPECT_NE(state.worker->progress, first_progress);
    EXPECT_EQ(first_progress.use_count(), 2);  // ours and the old job's; the window let go

    const EncodeOutcome outcome = finish_with<EncodeOutcome>();
    EXPECT_EQ(outcome.framed.message_bits, 3u);
    EXPECT_EQ(outcome.plan, plan_of(kSmall));
    // The old job runs to its end, finds no receiver and still asks for its repaint.
    EXPECT_TRUE(repaints->wait_for(2));
    // The old job ran every frame even though nobody could read its result.
    EXPECT_EQ(first_progress->load(), 67u);
}

// Only the Worker is kept; the window is destroyed while the job runs. The job must still finish,
// send and repaint through its own references.
TEST_F(JobsStartEncoding, TheJobHoldsNothingOfTheWindowState) {
    auto window = std::make_unique<WindowState>();
    window->context = counting_context(repaints);
    window->settings = Settings{.digits = 3};
    window->input_bits = BitList(2000, 0);
    start_encoding(*window);
    Worker worker = std::move(*window->worker);
    window.reset();  // the window closes while the job runs

    ASSERT_EQ(worker.receiver.wait_for(kPatience), std::future_status::ready);
    Polled polled = poll_worker(worker);
    ASSERT_EQ(polled.poll, Poll::Message);
    EXPECT_EQ(std::get<EncodeOutcome>(*polled.message).framed.message_bits, 2000u);
    EXPECT_TRUE(repaints->wait_for(1));
}

// --- start_decoding

using JobsStartDecoding = JobsTest;

TEST_F(JobsStartDecoding, ThisEncodingDecodesWithItsOwnHeaderAfterTheSettingsChanged) {
    state.settings = kSmallStereo;
    state.input_kind = MessageKind::Bits;
    state.bits_text = "1011 0010 1110 0001 1";
    recompute_input_bits(state);
    const BitList sent = *state.input_bits;
    start_encoding(state);
    state.encoded = finish_with<EncodeOutcome>();

    state.settings = kSmall;  // mono, other digits: would not even match the file's format
    state.input_kind = MessageKind::Text;
    state.mode = WindowMode::BinaryToAudio;
    const std::shared_ptr<const ByteList> wav = state.encoded->wav;
    start_decoding(state, "this encoding", wav);
    // The outcome and this local are the only owners left, so the job holds only its own copy of
    // the pointer.
    EXPECT_EQ(wav.use_count(), 2);  // ours and the outcome's: the start gave its reference up
    EXPECT_EQ(state.status, "Decoding");
    // Decoding switches the window to the audio-to-binary side.
    EXPECT_EQ(state.mode, WindowMode::AudioToBinary);
    ASSERT_TRUE(state.worker);
    EXPECT_STREQ(state.worker->label, "Decoding");
    // The total equals the frames the encoding made.
    EXPECT_EQ(state.worker->total, state.encoded->framed.frames.size());

    const DecodeOutcome outcome = finish_with<DecodeOutcome>();
    EXPECT_EQ(outcome.source, "this encoding");
    EXPECT_EQ(outcome.plan, plan_of(kSmallStereo));
    EXPECT_EQ(outcome.view_kind, MessageKind::Bits);
    ASSERT_TRUE(outcome.report.message.ok()) << outcome.report.message.error();
    EXPECT_EQ(*outcome.report.message, sent);
}

// A header naming "file" gives File, and a kind name the window does not know, "poem", gives Text.
// Without a settings chunk, the window's input kind is used. In every case the bits decode the
// same.
TEST_F(JobsStartDecoding, ViewKindComesFromTheHeaderElseFromTheInputKind) {
    const BitList bits = bytes_to_bits(std::string_view("hi"));
    struct Case {
        std::shared_ptr<const ByteList> wav;
        MessageKind input_kind;
        MessageKind view_kind;
    };
    const std::shared_ptr<const ByteList> with_file_kind = encoded_wav(kSmall, bits, "file");
    const Case cases[] = {
        {with_file_kind, MessageKind::Bits, MessageKind::File},
        {encoded_wav(kSmall, bits, "poem"), MessageKind::Bits, MessageKind::Text},
        {without_settings_chunk(*with_file_kind), MessageKind::Bits, MessageKind::Bits},
        {without_settings_chunk(*with_file_kind), MessageKind::Integer, MessageKind::Integer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kind_name(c.view_kind)));
        state.settings = kSmall;
        state.input_kind = c.input_kind;
        start_decoding(state, "/tmp/in.wav", c.wav);
        const DecodeOutcome outcome = finish_with<DecodeOutcome>();
        EXPECT_EQ(outcome.source, "/tmp/in.wav");
        EXPECT_EQ(outcome.view_kind, c.view_kind);
        ASSERT_TRUE(outcome.report.message.ok()) << outcome.report.message.error();
        EXPECT_EQ(*outcome.report.message, bits);
    }
}

// A 44100 Hz stereo file of silence written by sox, which knows nothing of our settings.
std::shared_ptr<const ByteList> foreign_wav() {
    // The process id in the name keeps parallel test runs from sharing one file.
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                       ("jobs_foreign_" + std::to_string(::getpid()) + ".wav");
    // Needs sox on the PATH. A nonzero exit fails the test, and the output is merged into the
    // result for the log.
    const std::string command =
        "sox -n -r 44100 -c 2 -b 16 '" + path.string() + "' trim 0 0.01 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Result<ByteList> bytes = read_whole_file(path.string());
    // Removed at once after reading, whether or not the read succeeded.
    std::filesystem::remove(path);
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    // On failure an empty list is returned, so the cases below can still be built.
    return std::make_shared<const ByteList>(bytes.ok() ? std::move(*bytes) : ByteList{});
}

TEST_F(JobsStartDecoding, RefusalsGoToTheStatusLineAndChangeNothingElse) {
    const FramePlan small = plan_of(kSmall);
    ProgressCounter progress{0};
    const SampleList samples =
        encode_frames(small, frame_message(small, BitList{1}).frames, progress).value();
    // A header the parser refuses, in a file whose format does match the small plan.
    const auto bad_header =
        std::make_shared<const ByteList>(write_wav(small.sr, 1, samples, "chirpex=1\n").value());
    // The header says mono, the format chunk stereo at 44100 Hz.
    const auto disagreeing = std::make_shared<const ByteList>(
        write_wav(44100, 2, samples, header_text(small, "text")).value());
    // Only a RIFF id, too short to be a WAV.
    const auto not_wav = std::make_shared<const ByteList>(ByteList{'R', 'I', 'F', 'F'});
    const Settings invalid{.digits = 9};

    struct Case {
        std::shared_ptr<const ByteList> wav;
        Settings settings;
        std::string status;
    };
    // Without a usable settings chunk the window's settings decide the expected format. The
    // defaults need 250000 Hz mono, so foreign files are refused by rate and channels. A null file
    // reads like empty bytes. Invalid settings with no chunk fail at the plan.
    const Case cases[] = {
        {foreign_wav(), Settings{},
         "this file is 44100 Hz with 2 channel(s); the current settings need 250000 Hz with 1"},
        {not_wav, Settings{}, read_wav(*not_wav).error()},
        {nullptr, Settings{}, read_wav(ByteList{}).error()},
        {bad_header, Settings{}, parse_header("chirpex=1\n").error()},
        {disagreeing, Settings{},
         "this file is 44100 Hz with 2 channel(s); the current settings need " +
             std::to_string(small.sr) + " Hz with 1"},
        {without_settings_chunk(*bad_header), invalid, plan_for_settings(invalid).error()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::promise<WorkerMessage> running;
        state.worker = Worker{
            .receiver = running.get_future(), .progress = nullptr, .label = "Encoding", .total = 2};
        state.settings = c.settings;
        state.mode = WindowMode::BinaryToAudio;
        // Zero for the null case; in every case the start must leave the count as it found it.
        const long references = c.wav.use_count();
        start_decoding(state, "in.wav", c.wav);
        EXPECT_EQ(c.wav.use_count(), references);  // the start gave its reference up
        EXPECT_EQ(state.status, c.status);
        EXPECT_EQ(state.mode, WindowMode::BinaryToAudio);
        ASSERT_TRUE(state.worker);
        EXPECT_STREQ(state.worker->label, "Encoding");
        running.set_value(Failed{"still the old job"});
        EXPECT_EQ(poll_worker(*state.worker).poll, Poll::Message);
    }
}

// One sample short of a frame still counts as one frame. The start succeeds, and the job then
// fails with decode_samples's own error.
TEST_F(JobsStartDecoding, AFileShorterThanAFrameStartsAJobThatFails) {
    const FramePlan small = plan_of(kSmall);
    const std::vector<float> samples(small.n - 1, 0.5f);
    const auto wav = std::make_shared<const ByteList>(write_wav(small.sr, 1, samples, "").value());
    state.settings = kSmall;
    start_decoding(state, "short.wav", without_settings_chunk(*wav));
    ASSERT_TRUE(state.worker);
    EXPECT_EQ(state.worker->total, 1u);
    EXPECT_EQ(state.status, "Decoding");
    EXPECT_EQ(state.mode, WindowMode::AudioToBinary);

    std::optional<WorkerMessage> message = finish();
    ASSERT_TRUE(message);
    ProgressCounter progress{0};
    const SampleList read_back = read_wav(*without_settings_chunk(*wav))->samples;
    EXPECT_EQ(std::get<Failed>(*message).text, decode_samples(small, read_back, progress).error());
}

// A report that finds no end marker is still sent as a DecodeOutcome with its error inside, not as
// Failed. It holds the one frame decoded.
TEST_F(JobsStartDecoding, AReportWithoutAnEndMarkerStillArrivesAsDecoded) {
    const FramePlan plan = plan_of(kSmall);
    // Chunks of 0 only: tones in every slot, but no 1 among the bits.
    const std::vector<ToneFrame> frames =
        tone_records_per_frame(std::vector<std::uint32_t>(10, 0), 10, plan.table);
    ProgressCounter progress{0};
    const SampleList samples = encode_frames(plan, frames, progress).value();
    start_decoding(
        state, "zeros.wav",
        std::make_shared<const ByteList>(write_wav_with_header(plan, samples, "bits").value()));
    const DecodeOutcome outcome = finish_with<DecodeOutcome>();
    ASSERT_FALSE(outcome.report.message.ok());
    EXPECT_EQ(outcome.report.message.error(), "no end marker found in the decoded bits");
    EXPECT_EQ(outcome.report.frames.size(), 1u);
}

// Totals are whole stereo frames of 2n samples, rounded down but never below one. So 0 and 2n−1
// give 1, and 6n and 6n+7 give 3.
TEST_F(JobsStartDecoding, TotalIsTheWholeFramesOfTheFile) {
    const FramePlan plan = plan_of(kSmallStereo);
    struct Case {
        std::uint64_t samples;
        std::uint64_t total;
    };
    const Case cases[] = {
        {0, 1}, {2 * plan.n - 1, 1}, {2 * plan.n * 3, 3}, {2 * plan.n * 3 + 7, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(decoded_frame_count(plan, c.samples), c.total) << c.samples;
    }
    // With the defaults, two million samples are eight frames of 250000.
    EXPECT_EQ(decoded_frame_count(plan_of(Settings{}), 2000000), 8u);
}

// --- the job's body, its channel and its repaint

TEST(JobsRunJob, SendsBeforeItAsksForTheRepaint) {
    std::promise<WorkerMessage> sender;
    // Shared so that the repaint lambda can inspect readiness while the test still reads the value
    // afterwards.
    std::shared_future<WorkerMessage> seen = sender.get_future().share();
    auto context = std::make_shared<ToolkitContext>();
    int repaints = 0;
    bool ready_at_repaint = false;
    context->request_repaint = [&, seen] {
        ++repaints;
        // Ready at repaint time means the message was sent before the repaint was requested.
        ready_at_repaint = seen.wait_for(0s) == std::future_status::ready;
    };
    run_job(std::move(sender), context, [] { return WorkerMessage(Failed{"refused"}); });
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(ready_at_repaint);
    EXPECT_EQ(std::get<Failed>(seen.get()).text, "refused");
}

// bad_alloc becomes a Failed "out of memory" message. Any other exception, including
// InternalFault, breaks the promise, which polling reports as Closed. Either way there is exactly
// one repaint, and the future is already ready when it happens.
TEST(JobsRunJob, ExhaustedMemoryIsSentAndAFaultClosesTheChannel) {
    struct Case {
        const char* name;
        std::function<WorkerMessage()> work;
        std::optional<std::string> failed;  // nothing: closed without a message
    };
    const Case cases[] = {
        {"bad_alloc", []() -> WorkerMessage { throw std::bad_alloc(); }, "out of memory"},
        {"internal fault", []() -> WorkerMessage { throw InternalFault("worker thread panicked"); },
         std::nullopt},
        {"other exception", []() -> WorkerMessage { throw std::runtime_error("x"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Worker worker;
        std::promise<WorkerMessage> sender;
        worker.receiver = sender.get_future();
        auto context = std::make_shared<ToolkitContext>();
        int repaints = 0;
        bool closed_at_repaint = false;
        context->request_repaint = [&] {
            ++repaints;
            closed_at_repaint = worker.receiver.wait_for(0s) == std::future_status::ready;
        };
        run_job(std::move(sender), context, c.work);
        EXPECT_EQ(repaints, 1);
        EXPECT_TRUE(closed_at_repaint);
        Polled polled = poll_worker(worker);
        if (c.failed) {
            ASSERT_EQ(polled.poll, Poll::Message);
            EXPECT_EQ(std::get<Failed>(*polled.message).text, *c.failed);
        } else {
            EXPECT_EQ(polled.poll, Poll::Closed);
        }
    }
}

TEST(JobsRunJob, AGoneReceiverDropsTheMessage) {
    std::promise<WorkerMessage> sender;
    { std::future<WorkerMessage> gone = sender.get_future(); }
    auto context = std::make_shared<ToolkitContext>();
    int repaints = 0;
    context->request_repaint = [&] { ++repaints; };
    run_job(std::move(sender), context, [] { return WorkerMessage(Failed{"nobody reads this"}); });
    // Dropping the message does not throw, and the repaint is still asked for.
    EXPECT_EQ(repaints, 1);
    // A context without a repaint handle is no reason to fail either.
    run_job(std::promise<WorkerMessage>(), std::make_shared<ToolkitContext>(),
            [] { return WorkerMessage(Failed{"x"}); });
}

TEST(JobsPoll, TellsNothingYetFromClosedFromAMessage) {
    Worker worker;
    {
        std::promise<WorkerMessage> sender;
        worker.receiver = sender.get_future();
        // Nothing while the promise holds no value.
        EXPECT_EQ(poll_worker(worker).poll, Poll::Nothing);
        sender.set_value(Failed{"done"});
        Polled polled = poll_worker(worker);
        ASSERT_EQ(polled.poll, Poll::Message);
        EXPECT_EQ(std::get<Failed>(*polled.message).text, "done");
        // Taken once: asked again, the channel is closed.
        EXPECT_EQ(poll_worker(worker).poll, Poll::Closed);
    }
    {
        std::promise<WorkerMessage> sender;
        worker.receiver = sender.get_future();
    }
    // A promise destroyed without a value counts as closed, not as waiting.
    EXPECT_EQ(poll_worker(worker).poll, Poll::Closed);
}

// A refused thread is the job's failure, not the window's end: neither the job's own thread
// nor the codec's frame workers on it.
TEST(Jobs, ARefusedThreadFailsTheJobAndTheWindowGoesOn) {
    // Throws as a failed std::thread construction does.
    const auto refuse = [](auto&&) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    bool ran = false;
    // A refused thread makes start_job_thread return false, and the body never runs.
    EXPECT_FALSE(start_job_thread([&ran] { ran = true; }, refuse));
    EXPECT_FALSE(ran);

    std::promise<WorkerMessage> sender;
    Worker worker;
    worker.receiver = sender.get_future();
    // A null context is accepted here; the body's refused thread becomes the Failed text instead
    // of ending the program.
    run_job(std::move(sender), nullptr, []() -> WorkerMessage {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const Polled polled = poll_worker(worker);
    ASSERT_EQ(polled.poll, Poll::Message);
    const Failed* failed = std::get_if<Failed>(&*polled.message);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, "could not start a thread");
}

// --- what ends the program

TEST(JobsDeathTest, ClosingTheWindowDuringAnEncodingEndsAtOnce) {
    // The threadsafe style re-runs the test binary for the child, so the child does not start from
    // a fork of a process with running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto close_during_encoding = [] {
        auto window = std::make_unique<WindowState>();
        window->context = std::make_shared<ToolkitContext>();
        window->context->request_repaint = [] {};
        window->input_bits = BitList(6000, 1);  // 47 full-size frames
        start_encoding(*window);
        // Exit code 2 makes a missing worker fail the expected exit code 0.
        if (!window->worker) std::_Exit(2);
        // Destroys the window while the job is still encoding.
        window.reset();
        // As the program's entry does once the window has closed.
        std::_Exit(0);
    };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(close_during_encoding(), ::testing::ExitedWithCode(0), "");
    // The child must exit without waiting for the job's remaining frames; 30 s allows for starting
    // the child.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

}  // namespace
}  // namespace chirpex
