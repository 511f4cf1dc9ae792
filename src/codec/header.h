// SPDX-License-Identifier: GPL-2.0-or-later
// The settings header text that a written WAV carries, its writer and its reader.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "bits.h"
#include "plan.h"
#include "result.h"
#include "wav.h"

namespace chirpex {

// Trimmed keys and values of a header text, the last occurrence of a key winning. The views
// point into the text that was read.
using HeaderFields = std::map<std::string_view, std::string_view>;

std::string header_text(const FramePlan& plan, std::string_view kind);

Result<ByteList> write_wav_with_header(const FramePlan& plan, std::span<const float> samples,
                                       std::string_view kind);
// The same file handed to `sink` in blocks (see stream_wav); gives its length.
Result<std::uint64_t> stream_wav_with_header(const FramePlan& plan, std::span<const float> samples,
                                             std::string_view kind, const ByteSink& sink);

struct ParsedHeader {
    FramePlan plan;
    std::string kind;
};

Result<ParsedHeader> parse_header(std::string_view text);

// A required key read as a 64-bit float.
Result<double> header_number(const HeaderFields& fields, std::string_view key);
// The required key stereo: on only for the exact text 1.
Result<bool> header_stereo(const HeaderFields& fields);
// The optional key kind, "text" when it is absent.
std::string header_kind(const HeaderFields& fields);

}  // namespace chirpex
