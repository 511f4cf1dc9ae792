// SPDX-License-Identifier: GPL-2.0-or-later
#include "decoder.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <mutex>
#include <optional>

#include "fault.h"
#include "framing.h"
#include "lut.h"

namespace chirpex {

namespace {

// Synthesis puts a tone's amplitude half on its bin and half on the mirror bin, but all of it
// on bin 0, which has no mirror: halved, tone 0 reads as loud as every other tone.
constexpr double kBinZeroFactor = 0.5;

// Payloads looked at together before any of them is looked at alone. Past the first few
// payloads of a slot the loudest so far is rarely beaten, and a block none of whose squares
// can beat it is passed over in one tight loop that the compiler vectorises.
constexpr std::uint64_t kPayloadBlock = 32;

// Whether every one of `count` bins from `first` on, `m` apart, has a square of its modulus
// that is a normal number no greater than `bound` (itself normal): then none of them can win.
bool none_louder(const Complex* spectrum, std::uint64_t first, std::uint64_t m, std::uint64_t count,
                 double bound) {
    // Counted in a double without a branch, which is what lets the loop be vectorised; the
    // count stays exact far beyond any block.
    double inside = 0.0;
    if (m == 1) {
        const double* parts = reinterpret_cast<const double*>(spectrum + first);
        for (std::uint64_t k = 0; k < count; ++k) {
            const double re = parts[2 * k];
            const double im = parts[2 * k + 1];
            const double square = re * re + im * im;
            inside += square >= DBL_MIN && square <= bound ? 1.0 : 0.0;
        }
    } else {
        for (std::uint64_t k = 0; k < count; ++k) {
            const Complex value = spectrum[first + k * m];
            const double square = value.real() * value.real() + value.imag() * value.imag();
            inside += square >= DBL_MIN && square <= bound ? 1.0 : 0.0;
        }
    }
    return inside == static_cast<double>(count);
}

BitList chunks_to_bits(const std::vector<std::uint32_t>& chunks, std::uint32_t chunk_bits) {
    BitList bits;
    bits.reserve(chunks.size() * chunk_bits);
    for (const std::uint32_t chunk : chunks) {
        for (std::uint32_t b = chunk_bits; b-- > 0;) {
            bits.push_back(static_cast<std::uint8_t>((chunk >> b) & 1u));
        }
    }
    return bits;
}

// The bits before the last 1, which is the end marker.
Result<BitList> message_before_end_marker(const BitList& raw_bits) {
    const auto last_one = std::find(raw_bits.rbegin(), raw_bits.rend(), std::uint8_t{1});
    if (last_one == raw_bits.rend()) return Error{"no end marker found in the decoded bits"};
    return BitList(raw_bits.begin(), std::prev(last_one.base()));
}

// Samples that are already in memory as floats.
class SpanSamples final : public FrameSamples {
  public:
    explicit SpanSamples(std::span<const float> samples) : samples_(samples) {}
    Status load(std::uint64_t first, std::size_t count) override {
        if (first > samples_.size() || count > samples_.size() - first) {
            throw InternalFault("a frame lies outside the samples");
        }
        loaded_ = samples_.subspan(static_cast<std::size_t>(first), count);
        return {};
    }
    void widen(std::size_t offset, std::size_t stride, std::size_t count,
               double* out) const override {
        const float* in = loaded_.data() + offset;
        if (stride == 1) {
            for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<double>(in[k]);
        } else {
            for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<double>(in[k * stride]);
        }
    }

  private:
    std::span<const float> samples_;
    std::span<const float> loaded_;
};

// The detections of the frame whose samples `loaded` holds.
std::vector<SlotDetection> analyze_loaded_frame(const FramePlan& plan, const RealFftPlan& transform,
                                                RealBuffer& buffer, const FrameSamples& loaded) {
    const std::uint64_t n = plan.n;
    const std::uint64_t channels = plan.channels();
    const std::uint32_t last_payload = max_payload(plan.table);
    const std::uint32_t payload_count = plan.table.payload_count;
    const double divisor = plan.amplitude * static_cast<double>(n) * 0.5;
    const std::uint64_t top_bin =
        plan.m * static_cast<std::uint64_t>((kSlotsPerChannel - 1) * payload_count + last_payload);
    if (top_bin >= buffer.spectrum_size()) {
        throw InternalFault("a tone lies outside the frame's transform");
    }

    std::vector<SlotDetection> detections;
    detections.reserve(kSlotsPerChannel * channels);
    for (std::uint64_t ch = 0; ch < channels; ++ch) {
        loaded.widen(static_cast<std::size_t>(ch), static_cast<std::size_t>(channels),
                     static_cast<std::size_t>(n), buffer.reals());
        transform.run(buffer);
        const Complex* values = buffer.spectrum();
        for (std::uint32_t s = 0; s < kSlotsPerChannel; ++s) {
            detections.push_back(
                loudest_payload(values, plan.m, s * payload_count, last_payload, divisor, ch, s));
        }
    }
    return detections;
}

}  // namespace

SlotDetection loudest_payload(const Complex* spectrum, std::uint64_t m, std::uint32_t first_tone,
                              std::uint32_t last_payload, double divisor, std::uint64_t channel,
                              std::uint32_t slot) {
    double best = -1.0;
    std::uint32_t best_payload = 0;
    // The squared modulus behind `best` while it came from the direct formula (which is
    // monotonic in it): a bin with a square no greater cannot win, so most bins cost a multiply
    // and a compare. -1 lets every bin through.
    double best_square = -1.0;
    for (std::uint64_t v = 0; v <= last_payload; ++v) {
        // At the start of a block the scalar walk below is skipped for the whole block when it
        // would only `continue` through it. Squares that are not normal numbers, and a best
        // that the direct formula did not give, take the walk.
        if (v % kPayloadBlock == 0 && best_square >= 0.0) {
            const std::uint64_t count =
                std::min<std::uint64_t>(kPayloadBlock, last_payload - v + 1);
            if (none_louder(spectrum, m * (first_tone + v), m, count, best_square)) {
                v += count - 1;
                continue;
            }
        }
        const std::uint64_t bin = m * (static_cast<std::uint64_t>(first_tone) + v);
        const double re = spectrum[bin].real();
        const double im = spectrum[bin].imag();
        const double square = re * re + im * im;
        const double scale = bin == 0 ? kBinZeroFactor : 1.0;
        if (square >= DBL_MIN && square <= DBL_MAX) {
            if (!(square > best_square)) continue;
            const double magnitude = std::sqrt(square) / divisor * scale;
            if (magnitude > best) {
                best = magnitude;
                best_payload = static_cast<std::uint32_t>(v);
                best_square = bin == 0 ? -1.0 : square;
            }
        } else {
            // The squares overflowed or underflowed (or a part is not a number).
            const double magnitude = std::hypot(re, im) / divisor * scale;
            if (magnitude > best) {
                best = magnitude;
                best_payload = static_cast<std::uint32_t>(v);
                best_square = -1.0;
            }
        }
    }
    return {channel, slot, best_payload, best};
}

std::vector<SlotDetection> analyze_frame(const FramePlan& plan, const RealFftPlan& transform,
                                         RealBuffer& buffer, std::span<const float> samples,
                                         std::size_t frame) {
    const std::uint64_t frame_samples = plan.n * plan.channels();
    SpanSamples loaded(samples);
    // Loading from memory cannot fail.
    (void)loaded.load(frame * frame_samples, static_cast<std::size_t>(frame_samples));
    return analyze_loaded_frame(plan, transform, buffer, loaded);
}

Result<DecodeReport> decode_samples(const FramePlan& plan, std::span<const float> samples,
                                    ProgressCounter& progress) {
    const FrameSamplesSource source = [samples] { return std::make_unique<SpanSamples>(samples); };
    return decode_recording(plan, samples.size(), source, progress);
}

Result<DecodeReport> decode_recording(const FramePlan& plan, std::uint64_t sample_count,
                                      const FrameSamplesSource& source, ProgressCounter& progress) {
    const std::uint64_t frame_samples = plan.n * plan.channels();
    if (sample_count < frame_samples) {
        return Error{"the audio is shorter than one frame (" + std::to_string(plan.n) +
                     " samples per channel needed)"};
    }
    const RealFftPlan transform(plan.n, FftDirection::Forward);
    const auto frames = static_cast<std::size_t>(sample_count / frame_samples);
    const std::uint64_t leftover = sample_count - frames * frame_samples;

    // The first failed load by frame index, so that the text does not depend on the timing;
    // once one has failed the other workers stop loading.
    std::mutex failure_lock;
    std::optional<std::pair<std::size_t, Error>> failure;
    std::atomic<bool> failed{false};
    struct Worker {
        RealBuffer buffer;
        std::unique_ptr<FrameSamples> samples;
    };
    const auto make_buffers = [&] {
        return Worker{RealBuffer(static_cast<std::size_t>(plan.n)), source()};
    };
    const auto decode_worker = [&](Worker& worker, std::size_t i) {
        if (failed.load(std::memory_order_relaxed)) return std::vector<SlotDetection>();
        Status loaded =
            worker.samples->load(i * frame_samples, static_cast<std::size_t>(frame_samples));
        if (!loaded) {
            const std::lock_guard hold(failure_lock);
            if (!failure || i < failure->first) failure.emplace(i, std::move(loaded).take_error());
            failed.store(true, std::memory_order_relaxed);
            return std::vector<SlotDetection>();
        }
        return analyze_loaded_frame(plan, transform, worker.buffer, *worker.samples);
    };
    std::vector<std::vector<SlotDetection>> detections =
        parallel_frames(frames, worker_count(frames), make_buffers, decode_worker, progress);
    if (failure) return std::move(failure->second);

    // Levels are relative to the loudest tone of the whole recording.
    double loudest = 0.0;
    for (const auto& frame : detections) {
        for (const SlotDetection& d : frame) {
            if (d.magnitude > loudest) loudest = d.magnitude;
        }
    }
    if (loudest < kSilenceThreshold) return Error{"no tones were found in this audio"};

    DecodeReport report;
    if (leftover != 0) {
        report.warnings.push_back(std::to_string(leftover) +
                                  " samples after the last whole frame were ignored");
    }
    // The first silent slot ends the message; tones after it are only counted.
    bool ended = false;
    std::uint64_t ignored = 0;
    report.frames.reserve(detections.size());
    for (std::vector<SlotDetection>& frame : detections) {
        std::vector<ToneReport> tones;
        tones.reserve(frame.size());
        for (const SlotDetection& d : frame) {
            const double level = d.magnitude / loudest;
            const bool present = level >= kPresenceThreshold;
            if (!present) {
                ended = true;
            } else if (ended) {
                ++ignored;
            } else {
                report.chunks.push_back(chunk_for_payload(plan.table, d.payload));
            }
            tones.push_back({d.channel, level, d.slot, d.payload,
                             d.slot * plan.table.payload_count + d.payload, present});
        }
        report.frames.push_back(std::move(tones));
        std::vector<SlotDetection>().swap(frame);
    }
    if (ignored != 0) {
        report.warnings.push_back(std::to_string(ignored) +
                                  " tones after the first silent slot were ignored");
    }
    report.raw_bits = chunks_to_bits(report.chunks, plan.table.chunk_bits);
    report.message = message_before_end_marker(report.raw_bits);
    return report;
}

}  // namespace chirpex
