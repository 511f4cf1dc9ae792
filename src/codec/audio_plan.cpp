#include "audio_plan.h"

#include <utility>

#include "header.h"

namespace chirpex {

Result<AudioPlan> plan_for_audio(const WavAudio& audio, const Settings& settings,
                                 MessageKind kind_without_header) {
    if (audio.header) {
        Result<ParsedHeader> parsed = parse_header(*audio.header);
        if (!parsed) return std::move(parsed).take_error();
        const MessageKind kind = parse_kind(parsed->kind).value_or(MessageKind::Text);
        return AudioPlan{std::move(parsed->plan), kind};
    }
    Result<FramePlan> plan = plan_for_settings(settings);
    if (!plan) return std::move(plan).take_error();
    return AudioPlan{std::move(*plan), kind_without_header};
}

bool audio_fits_plan(const WavAudio& audio, const FramePlan& plan) {
    return audio.sample_rate == plan.sr && audio.channels == plan.channels();
}

}  // namespace chirpex
