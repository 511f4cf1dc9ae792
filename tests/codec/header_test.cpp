// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/plan.h"
#include "codec/settings.h"
#include "codec/wav.h"

namespace chirpex {
namespace {

// Ten lines and 99 bytes in the writer's key order; the Parsed defaults and header_with below use
// the same values.
constexpr const char* kDefaultHeader =
    "chirpex=1\ndigits=5\nstep_hz=1\nframe_secs=1\nlut=sequential\nstereo=0\n"
    "sr=250000\nn=250000\nm=1\nkind=text\n";

// The default header with some keys given other values (or dropped, for nullopt); keys that
// the header does not have are added at the end.
using Change = std::pair<std::string, std::optional<std::string>>;
// Keys keep the default order; a change naming one replaces its value or, with nullopt, drops its
// line, and the last of several changes to one key wins. Other keys, including those that differ
// only in case, are appended in the order given unless their value is nullopt.
std::string header_with(std::initializer_list<Change> changes) {
    const std::pair<const char*, const char*> defaults[] = {
        {"chirpex", "1"},    {"digits", "5"},       {"step_hz", "1"},
        {"frame_secs", "1"}, {"lut", "sequential"}, {"stereo", "0"},
        {"sr", "250000"},    {"n", "250000"},       {"m", "1"},
        {"kind", "text"}};
    std::string text;
    for (const auto& [key, value] : defaults) {
        std::optional<std::string> v = value;
        for (const Change& c : changes) {
            if (c.first == key) v = c.second;
        }
        if (v) text += std::string(key) + "=" + *v + "\n";
    }
    for (const Change& c : changes) {
        bool known = false;
        for (const auto& d : defaults) known = known || c.first == d.first;
        if (!known && c.second) text += c.first + "=" + *c.second + "\n";
    }
    return text;
}

FramePlan default_plan() {
    // Plans the default Settings, from which kDefaultHeader and the round trips start.
    return plan_for_settings(Settings{}).value();
}

TEST(HeaderText, DefaultSettingsGiveTheNinetyNineByteText) {
    const std::string text = header_text(default_plan(), "text");
    EXPECT_EQ(text, kDefaultHeader);
    EXPECT_EQ(text.size(), 99u);
}

TEST(HeaderText, WritesFloatsInShortestPositionalForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Floats are written with the fewest digits that read back to the same double and never with
    // an exponent: 1e21 gets all 22 digits and 0.1 + 0.2 needs 17 significant digits.
    const Case cases[] = {
        {1.0, "1"},
        {0.5, "0.5"},
        {0.001, "0.001"},
        {1000.0, "1000"},
        {0.2, "0.2"},
        {7.5, "7.5"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {4.9e-324, nullptr},  // the smallest subnormal: 323 zeros after the point, then 5
    };
    for (const Case& c : cases) {
        // The subnormal's text is too long to list, so it is built here from 323 zeros and a 5.
        const std::string expected = c.text ? c.text : "0." + std::string(323, '0') + "5";
        SCOPED_TRACE(expected);
        // The writer takes any plan; these values need not make a valid one.
        FramePlan plan = default_plan();
        plan.settings.step_hz = c.value;
        plan.settings.frame_secs = c.value;
        const std::string text = header_text(plan, "bits");
        // Searching with a line feed on each side keeps a longer number that starts with the same
        // digits from matching.
        EXPECT_NE(text.find("\nstep_hz=" + expected + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nframe_secs=" + expected + "\n"), std::string::npos);
    }
}

TEST(HeaderText, WritesEveryFieldOfThePlan) {
    Settings s;
    s.digits = 3;
    s.step_hz = 7.5;
    s.frame_secs = 2;
    s.lut = LutMode::Spread;
    s.stereo = true;
    const Result<FramePlan> plan = plan_for_settings(s);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // The derived fields follow from the settings: n = sr * frame_secs = 19000 * 2 = 38000 and m =
    // step_hz * frame_secs = 7.5 * 2 = 15; the kind is written as given, equals sign and all.
    EXPECT_EQ(header_text(*plan, "a=b"),
              "chirpex=1\ndigits=3\nstep_hz=7.5\nframe_secs=2\nlut=spread\nstereo=1\n"
              "sr=19000\nn=38000\nm=15\nkind=a=b\n");
}

// What a header that reads must give besides the plan that plan_with makes of it.
struct Parsed {
    // Each default matches kDefaultHeader, so a case lists only the fields it changes.
    std::uint32_t digits = 5;
    double step_hz = 1;
    double frame_secs = 1;
    LutMode lut = LutMode::Sequential;
    bool stereo = false;
    std::uint32_t sr = 250000;
    std::uint64_t n = 250000;
    std::uint64_t m = 1;
    std::string kind = "text";
};

struct GoodCase {
    const char* name;
    std::string text;
    Parsed expected;
};

// Applies one change to a default Parsed, letting each case state its expectation as a difference
// from the written form.
Parsed with(std::function<void(Parsed&)> change) {
    Parsed p;
    change(p);
    return p;
}

TEST(ParseHeader, ReadsForgivingText) {
    const GoodCase cases[] = {
        {"written form", kDefaultHeader, {}},
        {"CRLF line ends",
         "chirpex=1\r\ndigits=5\r\nstep_hz=1\r\nframe_secs=1\r\nlut=sequential\r\nstereo=1\r\n"
         "sr=250000\r\nn=250000\r\nm=1\r\nkind=file\r\n",
         with([](Parsed& p) {
             p.stereo = true;
             // The carriage returns are not part of the values: the kind reads back as plain file.
             p.kind = "file";
         })},
        {"white space around keys, values and the equals sign",
         " digits =\t5\n\tstep_hz\t= 1 \nframe_secs = 1\nlut = spread\t\nstereo\t=\t1\n"
         "  sr=250000\nn =250000\nm= 1\n kind = integer \n",
         with([](Parsed& p) {
             // Spaces and tabs are trimmed from both sides of keys and values, the kind included.
             p.lut = LutMode::Spread;
             p.stereo = true;
             p.kind = "integer";
         })},
        {"ideographic spaces around a value",
         "digits=\xE3\x80\x80"
         "3\xE3\x80\x80\n" +
             header_with({{"digits", std::nullopt}, {"sr", "8000"}, {"n", "8000"}}),
         with([](Parsed& p) {
             // The default digits line is dropped, so the line with the ideographic spaces is the
             // only digits line.
             p.digits = 3;
             p.sr = 8000;
             p.n = 8000;
         })},
        {"no final line feed",
         "m=1\nkind=bits\nsr=250000\nn=250000\nstereo=0\nlut=seq\n"
         "frame_secs=1\nstep_hz=1\ndigits=5",
         with([](Parsed& p) { p.kind = "bits"; })},
        {"no chirpex line", header_with({{"chirpex", std::nullopt}}), {}},
        {"odd chirpex value, repeated",
         "chirpex=banana\n" + header_with({{"chirpex", "2"}}) + "chirpex\n",
         {}},
        {"lines without '=' and an empty key",
         "garbage\n\n=7\n" + header_with({}) + "tail line",
         {}},
        {"keys are exact", header_with({{"Digits", "7"}, {"STEREO", "1"}, {"Kind", "x"}}), {}},
        {"last key wins", "digits=3\nkind=file\n" + header_with({}) + "lut=spread\n",
         with([](Parsed& p) { p.lut = LutMode::Spread; })},
        {"kind keeps its further equals signs", header_with({{"kind", "a=b"}}),
         with([](Parsed& p) { p.kind = "a=b"; })},
        {"kind text is unchanged", header_with({{"kind", "INTEGER"}}),
         with([](Parsed& p) { p.kind = "INTEGER"; })},
        {"empty kind", header_with({{"kind", ""}}), with([](Parsed& p) { p.kind = ""; })},
        {"missing kind", header_with({{"kind", std::nullopt}}), {}},
        {"lut alias in capitals", header_with({{"lut", "LINEAR"}}), {}},
        {"number forms of 1",
         header_with({{"step_hz", "1e0"}, {"frame_secs", "+1"}, {"m", "1."}, {"digits", "5.000"}}),
         {}},
        {"more number forms", header_with({{"step_hz", ".5E+1"}, {"frame_secs", "0.2"}}),
         with([](Parsed& p) {
             // .5E+1 reads as 5, so a leading point and a signed exponent are accepted.
             p.step_hz = 5;
             p.frame_secs = 0.2;
         })},
        {"fractions are dropped",
         header_with({{"digits", "5.9"}, {"sr", "44100.7"}, {"n", "250000.99"}}),
         with([](Parsed& p) { p.sr = 44100; })},
        {"zero sample rate", header_with({{"sr", "0"}}), with([](Parsed& p) { p.sr = 0; })},
        {"negative sample rate", header_with({{"sr", "-44100"}}),
         with([](Parsed& p) { p.sr = 0; })},
        {"huge sample rate saturates", header_with({{"sr", "1e12"}}),
         with([](Parsed& p) { p.sr = 4294967295u; })},
    };
    // Each expectation becomes a plan through plan_with with the same settings, sr, n and m, so
    // the comparison covers the derived fields as well as the settings.
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<ParsedHeader> parsed = parse_header(c.text);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        const Parsed& e = c.expected;
        // The cases show the reading rules: lines without '=' and any chirpex value are ignored,
        // keys match case-sensitively, the last line of a key wins, seq and LINEAR read as
        // sequential, numbers lose their fractions (5.9 gives 5, 44100.7 gives 44100), a negative
        // sr becomes 0 and a larger sr stops at 4294967295.
        const Settings settings{e.step_hz, e.frame_secs, e.digits, e.lut, e.stereo};
        const Result<FramePlan> plan = plan_with(settings, e.sr, e.n, e.m);
        ASSERT_TRUE(plan.ok()) << plan.error();
        EXPECT_EQ(parsed->plan, *plan);
        EXPECT_EQ(parsed->kind, e.kind);
    }
}

TEST(ParseHeader, StereoIsOnOnlyForExactlyOne) {
    // Only a value that trims to exactly 1 gives two channels; 01, 1.0, +1, empty or any other
    // text gives one, and none of them is an error.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"1", 2},   {" 1\t", 2}, {"0", 1}, {"2", 1},  {"01", 1}, {"1.0", 1},
        {"yes", 1}, {"true", 1}, {"", 1},  {"+1", 1}, {"1 1", 1}};
    for (const auto& [value, channels] : cases) {
        SCOPED_TRACE(value);
        const Result<ParsedHeader> parsed = parse_header(header_with({{"stereo", value}}));
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(parsed->plan.channels(), channels);
    }
}

TEST(ParseHeader, ReportsTheFirstFailureInReadingOrder) {
    // An n of 0, a negative n and NaN all become 0 samples, so they share this message.
    const std::string frame_message_0 =
        "a frame of 0 samples is outside the supported 1 to 8000000; use a larger step or a "
        "smaller range";
    // Keys are read in the order digits, step_hz, frame_secs, lut, stereo, sr, n, m, each checked
    // for presence and form as it is read, so a fault in an earlier key hides any in a later one
    // and range faults such as digits=9 appear only when every key reads.
    const std::pair<std::string, std::string> cases[] = {
        {"", "header is missing 'digits'"},
        {"\n\n\r\n", "header is missing 'digits'"},
        {header_with({{"digits", std::nullopt}, {"lut", std::nullopt}}),
         "header is missing 'digits'"},
        {header_with({{"step_hz", std::nullopt}}), "header is missing 'step_hz'"},
        {header_with({{"frame_secs", std::nullopt}, {"stereo", std::nullopt}}),
         "header is missing 'frame_secs'"},
        {header_with({{"lut", std::nullopt}, {"stereo", std::nullopt}}), "header is missing 'lut'"},
        {header_with({{"stereo", std::nullopt}, {"sr", std::nullopt}}),
         "header is missing 'stereo'"},
        {header_with({{"sr", std::nullopt}, {"digits", "9"}}), "header is missing 'sr'"},
        {header_with({{"n", std::nullopt}, {"digits", "-1"}}), "header is missing 'n'"},
        {header_with({{"m", std::nullopt}, {"digits", "nan"}}), "header is missing 'm'"},
        {header_with({{"digits", "abc"}, {"lut", std::nullopt}}),
         "header value 'digits' is not a number"},
        {header_with({{"step_hz", "abc"}}), "header value 'step_hz' is not a number"},
        {header_with({{"step_hz", ""}}), "header value 'step_hz' is not a number"},
        {header_with({{"step_hz", "1 0"}}), "header value 'step_hz' is not a number"},
        {header_with({{"step_hz", "0x1"}}), "header value 'step_hz' is not a number"},
        {header_with({{"step_hz", "1_000"}}), "header value 'step_hz' is not a number"},
        {header_with({{"step_hz", "1e"}}), "header value 'step_hz' is not a number"},
        {header_with({{"step_hz", "."}}), "header value 'step_hz' is not a number"},
        {header_with({{"frame_secs", "one"}, {"lut", "bogus"}}),
         "header value 'frame_secs' is not a number"},
        {header_with({{"lut", "spreadsheet"}, {"stereo", std::nullopt}}),
         "header has an unknown LUT mode"},
        {header_with({{"lut", ""}}), "header has an unknown LUT mode"},
        {header_with({{"lut", "spread out"}}), "header has an unknown LUT mode"},
        {header_with({{"stereo", "1"}, {"sr", "fast"}}), "header value 'sr' is not a number"},
        {header_with({{"n", "many"}, {"digits", "9"}}), "header value 'n' is not a number"},
        {header_with({{"m", "x"}, {"digits", "nan"}}), "header value 'm' is not a number"},
        // The settings are checked only once every key has been read.
        {header_with({{"digits", "9"}, {"step_hz", "nan"}}), "digits must be between 2 and 6"},
        {header_with({{"digits", "-1"}}), "digits must be between 2 and 6"},
        {header_with({{"digits", "nan"}}), "digits must be between 2 and 6"},
        {header_with({{"digits", "7"}}), "digits must be between 2 and 6"},
        {header_with({{"digits", "1.99"}}), "digits must be between 2 and 6"},
        {header_with({{"digits", "inf"}}), "digits must be between 2 and 6"},
        {header_with({{"digits", "4294967298"}}), "digits must be between 2 and 6"},
        {header_with({{"step_hz", "nan"}}), "Hz per step must be between 0.001 and 1000"},
        {header_with({{"step_hz", "-Infinity"}}), "Hz per step must be between 0.001 and 1000"},
        {header_with({{"frame_secs", "0"}}), "frame length must be positive"},
        {header_with({{"n", "0"}}), frame_message_0},
        {header_with({{"n", "-5"}}), frame_message_0},
        {header_with({{"n", "NaN"}}), frame_message_0},
        {header_with({{"n", "1e7"}}),
         "a frame of 10000000 samples is outside the supported 1 to 8000000; use a larger step "
         "or a smaller range"},
        {header_with({{"n", "inf"}}),
         "a frame of 18446744073709551615 samples is outside the supported 1 to 8000000; use a "
         "larger step or a smaller range"},
        {header_with({{"m", "nan"}}), "bins per step must be at least 1"},
        {header_with({{"m", "0.5"}}), "bins per step must be at least 1"},
        {header_with({{"m", "9223372036854775808"}}),
         "the highest frequency is above the Nyquist limit of this frame"},
        {header_with({{"m", "1e30"}}),
         "the highest frequency is above the Nyquist limit of this frame"},
        {header_with({{"n", "199998"}}),
         "the highest frequency is above the Nyquist limit of this frame"},
    };
    // The range messages show the conversions: digits of 4294967298 or inf stay out of range
    // rather than wrapping, n=inf becomes 18446744073709551615 samples and m=0.5 loses its
    // fraction to 0, below the minimum of 1.
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        const Result<ParsedHeader> parsed = parse_header(text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), message);
    }
}

TEST(HeaderKeyReaders, ReadOneKeyEach) {
    // header_number keeps the fraction, so 5.5 stays 5.5; header_kind falls back to text only when
    // the key is absent and keeps an empty value as it is.
    const HeaderFields fields = {{"digits", "5.5"}, {"bad", "five"}, {"stereo", "1"}, {"kind", ""}};
    EXPECT_EQ(*header_number(fields, "digits"), 5.5);
    EXPECT_EQ(header_number(fields, "bad").error(), "header value 'bad' is not a number");
    EXPECT_EQ(header_number(fields, "sr").error(), "header is missing 'sr'");
    EXPECT_TRUE(*header_stereo(fields));
    EXPECT_EQ(header_stereo({}).error(), "header is missing 'stereo'");
    EXPECT_EQ(header_kind(fields), "");
    EXPECT_EQ(header_kind({}), "text");
}

struct PlanCase {
    std::uint32_t digits;
    double step_hz;
    double frame_secs;
};

// Every digit count, both table modes, both channel counts and awkward float values.
std::vector<FramePlan> many_plans() {
    // 15 cases, each with 2 table modes and 2 channel modes, make 60 plans; values such as 0.1 +
    // 0.2, 999.999 and 1e-9 need many digits to read back exactly.
    const PlanCase cases[] = {
        {2, 1, 1},     {3, 1, 1},           {4, 1, 1},     {5, 1, 1},        {6, 1, 1},
        {5, 0.2, 5},   {3, 7.5, 2},         {5, 0.001, 1}, {2, 1000, 0.001}, {5, 32, 1},
        {4, 0.3, 0.7}, {2, 0.1 + 0.2, 3.3}, {3, 0.001, 1}, {6, 0.001, 1e-9}, {2, 999.999, 0.0123},
    };
    std::vector<FramePlan> plans;
    for (const PlanCase& c : cases) {
        for (const LutMode lut : {LutMode::Sequential, LutMode::Spread}) {
            for (const bool stereo : {false, true}) {
                const Settings s{c.step_hz, c.frame_secs, c.digits, lut, stereo};
                Result<FramePlan> plan = plan_for_settings(s);
                // A case that fails to plan is reported and left out, so the round trips still run
                // on the rest.
                EXPECT_TRUE(plan.ok())
                    << c.digits << " " << c.step_hz << " " << c.frame_secs << ": " << plan.error();
                if (plan.ok()) plans.push_back(std::move(plan).value());
            }
        }
    }
    return plans;
}

TEST(HeaderRoundTrip, GivesBackThePlanAndKind) {
    const char* kinds[] = {"text", "integer", "bits", "file", "", "a=b"};
    for (const FramePlan& plan : many_plans()) {
        for (const char* kind : kinds) {
            // An exact plan match after parsing depends on the shortest float forms reading back
            // to the same doubles.
            const std::string text = header_text(plan, kind);
            SCOPED_TRACE(text);
            const Result<ParsedHeader> parsed = parse_header(text);
            ASSERT_TRUE(parsed.ok()) << parsed.error();
            EXPECT_EQ(parsed->plan, plan);
            EXPECT_EQ(parsed->kind, kind);
        }
    }
}

TEST(HeaderRoundTrip, ThroughAWavFile) {
    for (const FramePlan& plan : many_plans()) {
        SCOPED_TRACE(header_text(plan, "file"));
        // Two samples per channel, all 0.5.
        const std::vector<float> samples(2 * plan.channels(), 0.5f);
        const Result<ByteList> wav = write_wav_with_header(plan, samples, "file");
        ASSERT_TRUE(wav.ok()) << wav.error();
        const Result<WavAudio> audio = read_wav(*wav);
        ASSERT_TRUE(audio.ok()) << audio.error();
        EXPECT_EQ(audio->channels, plan.channels());
        EXPECT_EQ(audio->sample_rate, plan.sr);
        // The expected 16384 / 32768 is exactly 0.5, so the samples read back equal to those
        // written.
        EXPECT_EQ(audio->samples, SampleList(samples.size(), 16384 / 32768.0f));
        // The header text is carried inside the WAV bytes and comes back in audio->header, where
        // it must parse to the same plan and kind.
        ASSERT_TRUE(audio->header.has_value());
        const Result<ParsedHeader> parsed = parse_header(*audio->header);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(parsed->plan, plan);
        EXPECT_EQ(parsed->kind, "file");
    }
}

}  // namespace
}  // namespace chirpex
