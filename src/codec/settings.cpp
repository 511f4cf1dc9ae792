// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings.h"

#include <cmath>
#include <string>

#include "text.h"

namespace chirpex {

Status validate_settings(const Settings& settings) {
    // The unsigned subtraction checks both bounds at once: digits 1 gives 1 - 2, which wraps to
    // 4294967295 and fails; 7 gives 5 and fails; only 2 to 6 give 0 to 4.
    if (settings.digits - 2u >= 5u) return Error{"digits must be between 2 and 6"};
    const double step = settings.step_hz;
    // Written as a negated conjunction so that NaN, for which every comparison is false, is
    // rejected as well.
    if (!(step <= 1000.0 && step >= 0.001 && std::isfinite(step))) {
        return Error{"Hz per step must be between 0.001 and 1000"};
    }
    const double frame = settings.frame_secs;
    // The same negated form rejects NaN, zero and negatives; isfinite rejects positive infinity.
    if (!(frame > 0.0 && std::isfinite(frame))) return Error{"frame length must be positive"};
    return {};
}

namespace {

// Trimmed and lower-cased in ASCII only, so that non-ASCII letters never match a name.
std::string normalised_name(std::string_view name) {
    // Trimming uses the full Unicode White_Space set, so a no-break space around a name is dropped
    // as well.
    std::string out(trim_white_space(name));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string_view lut_mode_name(LutMode mode) {
    // Every mode other than Spread is named sequential.
    return mode == LutMode::Spread ? "spread" : "sequential";
}

std::optional<LutMode> parse_lut_mode(std::string_view name) {
    const std::string n = normalised_name(name);
    // Three spellings are accepted for the sequential table; matching is case-insensitive only for
    // ASCII letters.
    if (n == "sequential" || n == "seq" || n == "linear") return LutMode::Sequential;
    if (n == "spread") return LutMode::Spread;
    return std::nullopt;
}

std::string_view kind_name(MessageKind kind) {
    switch (kind) {
        case MessageKind::Text:
            return "text";
        case MessageKind::Integer:
            return "integer";
        case MessageKind::Bits:
            return "bits";
        case MessageKind::File:
            return "file";
    }
    // Reached only for a value outside the four enumerators, such as one cast from a raw byte; it
    // is then named text.
    return "text";
}

std::optional<MessageKind> parse_kind(std::string_view name) {
    const std::string n = normalised_name(name);
    if (n == "text") return MessageKind::Text;
    // Each kind accepts a short alias beside its name, so "INT" and " bytes " both parse.
    if (n == "int" || n == "integer") return MessageKind::Integer;
    if (n == "bits" || n == "binary") return MessageKind::Bits;
    if (n == "file" || n == "bytes") return MessageKind::File;
    return std::nullopt;
}

}  // namespace chirpex
