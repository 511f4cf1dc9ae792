// SPDX-License-Identifier: GPL-2.0-or-later
#include "header.h"

#include <optional>

#include "settings.h"
#include "text.h"
#include "wav.h"

namespace chirpex {

namespace {

// Same error text for every required key that is absent.
Error missing(std::string_view key) {
    return Error{"header is missing '" + std::string(key) + "'"};
}

// Lines split on '\n', and one '\r' before it is dropped, so files with either line ending read
// alike. A line without '=' is skipped; the key ends at the first '=', so a value may hold further
// '=' signs. A repeated key takes the later value through insert_or_assign.
HeaderFields header_fields(std::string_view text) {
    HeaderFields fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        fields.insert_or_assign(trim_white_space(line.substr(0, equals)),
                                trim_white_space(line.substr(equals + 1)));
    }
    return fields;
}

}  // namespace

// Fixed key order, each line as key=value ending in '\n'; parse_header reads every key here but
// chirpex, which it does not read.
std::string header_text(const FramePlan& plan, std::string_view kind) {
    const Settings& s = plan.settings;
    std::string text = "chirpex=1\ndigits=";
    text += std::to_string(s.digits);
    text += "\nstep_hz=";
    text += format_shortest(s.step_hz);
    text += "\nframe_secs=";
    text += format_shortest(s.frame_secs);
    text += "\nlut=";
    text += lut_mode_name(s.lut);
    text += "\nstereo=";
    text += s.stereo ? "1" : "0";
    text += "\nsr=";
    text += std::to_string(plan.sr);
    text += "\nn=";
    text += std::to_string(plan.n);
    text += "\nm=";
    text += std::to_string(plan.m);
    text += "\nkind=";
    text += kind;
    text += "\n";
    return text;
}

// The channel count is narrowed to 16 bits for the WAV writer, together with the header text.
Result<ByteList> write_wav_with_header(const FramePlan& plan, std::span<const float> samples,
                                       std::string_view kind) {
    const auto channels = static_cast<std::uint16_t>(plan.channels());
    return write_wav(plan.sr, channels, samples, header_text(plan, kind));
}

Result<std::uint64_t> stream_wav_with_header(const FramePlan& plan, std::span<const float> samples,
                                             std::string_view kind, const ByteSink& sink) {
    const auto channels = static_cast<std::uint16_t>(plan.channels());
    return stream_wav(plan.sr, channels, samples, header_text(plan, kind), sink);
}

// An absent key and a value parse_f64 rejects give different errors.
Result<double> header_number(const HeaderFields& fields, std::string_view key) {
    const auto it = fields.find(key);
    if (it == fields.end()) return missing(key);
    const std::optional<double> value = parse_f64(it->second);
    if (!value) return Error{"header value '" + std::string(key) + "' is not a number"};
    return *value;
}

// Any other value, such as 0, true or yes, reads as mono.
Result<bool> header_stereo(const HeaderFields& fields) {
    const auto it = fields.find("stereo");
    if (it == fields.end()) return missing("stereo");
    return it->second == "1";
}

// A missing kind reads as text.
std::string header_kind(const HeaderFields& fields) {
    const auto it = fields.find("kind");
    return it == fields.end() ? std::string("text") : std::string(it->second);
}

// Fields are checked in a fixed order and the first failure is returned, so a header missing both
// digits and lut reports digits.
Result<ParsedHeader> parse_header(std::string_view text) {
    const HeaderFields fields = header_fields(text);

    Result<double> digits = header_number(fields, "digits");
    if (!digits) return std::move(digits).take_error();
    Result<double> step_hz = header_number(fields, "step_hz");
    if (!step_hz) return std::move(step_hz).take_error();
    Result<double> frame_secs = header_number(fields, "frame_secs");
    if (!frame_secs) return std::move(frame_secs).take_error();

    const auto lut_field = fields.find("lut");
    if (lut_field == fields.end()) return missing("lut");
    const std::optional<LutMode> lut = parse_lut_mode(lut_field->second);
    if (!lut) return Error{"header has an unknown LUT mode"};

    Result<bool> stereo = header_stereo(fields);
    if (!stereo) return std::move(stereo).take_error();

    // digits, sr, n and m arrive as doubles and pass through saturate_u32 or saturate_u64 before
    // use.
    Settings settings;
    settings.digits = saturate_u32(*digits);
    settings.step_hz = *step_hz;
    settings.frame_secs = *frame_secs;
    settings.lut = *lut;
    settings.stereo = *stereo;

    Result<double> sr = header_number(fields, "sr");
    if (!sr) return std::move(sr).take_error();
    Result<double> n = header_number(fields, "n");
    if (!n) return std::move(n).take_error();
    Result<double> m = header_number(fields, "m");
    if (!m) return std::move(m).take_error();

    // The stored sr, n and m are used rather than derived from the settings, and plan_with still
    // checks the settings, n in 1 to kMaxFrameSamples, m at least 1 and the top tone below the
    // frame's Nyquist limit, so a header with bad values fails here.
    Result<FramePlan> plan =
        plan_with(settings, saturate_u32(*sr), saturate_u64(*n), saturate_u64(*m));
    if (!plan) return std::move(plan).take_error();
    // kind is optional, so it cannot fail after the plan is made.
    return ParsedHeader{std::move(plan).value(), header_kind(fields)};
}

}  // namespace chirpex
