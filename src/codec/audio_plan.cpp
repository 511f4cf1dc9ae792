// SPDX-License-Identifier: GPL-2.0-or-later
#include "audio_plan.h"

#include <utility>

#include "header.h"

namespace chirpex {

namespace {

Result<AudioPlan> plan_for_header(const std::optional<std::string>& header,
                                  const Settings& settings, MessageKind kind_without_header) {
    // A header decides plan and kind, ignoring the settings; a header that fails to parse fails
    // the call rather than falling back to them.
    if (header) {
        Result<ParsedHeader> parsed = parse_header(*header);
        if (!parsed) return std::move(parsed).take_error();
        // A kind name that is absent or unknown to parse_kind becomes Text rather than an error.
        const MessageKind kind = parse_kind(parsed->kind).value_or(MessageKind::Text);
        return AudioPlan{std::move(parsed->plan), kind};
    }
    Result<FramePlan> plan = plan_for_settings(settings);
    if (!plan) return std::move(plan).take_error();
    // Only a file without a header takes the caller's kind_without_header.
    return AudioPlan{std::move(*plan), kind_without_header};
}

bool fits_plan(std::uint32_t sample_rate, std::uint64_t channels, const FramePlan& plan) {
    // Nothing but sample rate and channel count is compared.
    return sample_rate == plan.sr && channels == plan.channels();
}

}  // namespace

// Both overloads look only at the header field, so in-memory audio and a layout decoded in place
// get the same plan.
Result<AudioPlan> plan_for_audio(const WavAudio& audio, const Settings& settings,
                                 MessageKind kind_without_header) {
    return plan_for_header(audio.header, settings, kind_without_header);
}

Result<AudioPlan> plan_for_audio(const WavLayout& layout, const Settings& settings,
                                 MessageKind kind_without_header) {
    return plan_for_header(layout.header, settings, kind_without_header);
}

bool audio_fits_plan(const WavAudio& audio, const FramePlan& plan) {
    return fits_plan(audio.sample_rate, audio.channels, plan);
}

bool audio_fits_plan(const WavLayout& layout, const FramePlan& plan) {
    return fits_plan(layout.sample_rate, layout.channels, plan);
}

}  // namespace chirpex
