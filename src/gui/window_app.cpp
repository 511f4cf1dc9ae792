// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/window_app.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <variant>

#include "codec/file_io.h"
#include "gui/central_panel.h"
#include "gui/jobs.h"
#include "gui/labels.h"
#include "gui/look.h"
#include "gui/platform/audio_output.h"
#include "gui/platform/font_check.h"
#include "gui/platform/native_dialogs.h"
#include "gui/settings_column.h"
#include "gui/window.h"
#include "program_os.h"

namespace chirpex {

namespace {

// While a job runs, the window redraws at this interval so that the progress bar keeps moving
// without any input. The timed request is made from window_update on the window thread.
constexpr std::chrono::milliseconds job_repaint_delay{60};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers slow the trial bake several times over.
constexpr std::chrono::milliseconds font_bake_timeout{15000};
#else
// Far above the 0.3 s a full font takes, so that a busy machine does not lose a good font.
constexpr std::chrono::milliseconds font_bake_timeout{5000};
#endif
// 64 << 20 is 67,108,864 bytes, or 64 MiB. A larger file is never read and leaves the default
// fonts.
constexpr std::uintmax_t largest_font_file = 64 << 20;

// All three panels share the same fill and differ only in their inner margin.
ui::Frame panel_frame(ui::Margin margin) {
    ui::Frame frame;
    frame.fill = panel_fill;
    frame.inner_margin = margin;
    return frame;
}

// A finished job's outcome replaces the previous one and its frame index restarts at 0. For
// example, an encode into 12 frames shows "Encoded 12 frames". A decode with a message of 96 bits
// from 3 frames shows "Decoded 96 bits from 3 frames"; without a message, it shows the decode's
// error text.
void take_message(WindowState& state, WorkerMessage message) {
    if (auto* encoded = std::get_if<EncodeOutcome>(&message)) {
        state.status = "Encoded " + std::to_string(encoded->framed.frames.size()) + " frames";
        state.encode_frame = 0;
        state.encoded = std::move(*encoded);
    } else if (auto* decoded = std::get_if<DecodeOutcome>(&message)) {
        const DecodeReport& report = decoded->report;
        state.status = report.message
                           ? "Decoded " + std::to_string(report.message->size()) + " bits from " +
                                 std::to_string(report.frames.size()) + " frames"
                           : report.message.error();
        state.decode_frame = 0;
        state.decoded = std::move(*decoded);
    } else {
        // Any message that is neither an encode nor a decode outcome is read as Failed.
        state.status = std::get<Failed>(message).text;
    }
}

}  // namespace

// The platform's functions are the desktop's own dialogs and audio output. It is held behind a
// shared pointer, so that an environment built elsewhere can carry different ones.
AppEnvironment process_environment() {
    AppEnvironment environment;
    environment.local_app_data = environment_variable("LOCALAPPDATA");
    environment.demo = environment_variable("CHIRPEX_DEMO").has_value();
    auto platform = std::make_shared<WindowPlatform>();
    platform->open_file = native_open_file;
    platform->save_file = native_save_file;
    platform->play = play_on_default_output;
    environment.platform = std::move(platform);
    return environment;
}

ui::FontDefinitions window_font_definitions(ToolkitContext& context,
                                            const std::optional<std::string>& local_app_data) {
    ui::FontDefinitions definitions = ui::default_font_definitions();
    // Without LOCALAPPDATA there is no user font path, so the defaults are returned unchanged.
    if (!local_app_data) return definitions;
    const std::string path = user_font_path(*local_app_data, native_path_separator);
    // Only a plain file of a font's size: a pipe there would hold the start up for good. The
    // path is built from UTF-8: a narrow string would be read in Windows' ANSI code page.
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    // On error, is_regular_file gives false and file_size gives the largest uintmax_t, so either
    // failure falls back to the default fonts.
    if (!std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > largest_font_file) {
        return definitions;
    }
    Result<ByteList> bytes = read_whole_file(path);
    // A file that is unreadable or no usable font leaves the default fonts.
    if (!bytes || !freetype_accepts_font(*bytes)) return definitions;
    // The copy leaves `definitions` intact as the fallback for every later failure.
    ui::FontDefinitions with_sans = definitions;
    with_sans.font_data["sans"] = ui::font_data_from_bytes(std::move(bytes).value());
    std::vector<std::string>& proportional = with_sans.families[ui::Family::Proportional];
    // Placed first, "sans" is tried before the default proportional fonts, which remain as
    // fallbacks for its missing glyphs.
    proportional.insert(proportional.begin(), "sans");
    // The atlas's rasteriser may not be hardened against hostile files: the font's first bake,
    // the way the window bakes it but without the fonts behind it, is a trial, which on POSIX
    // runs in a child process, where a crash or a stall costs only the font; what the bake made
    // is measured there too.
    ui::FontDefinitions alone;
    // The trial definitions hold only the user font, so whatever the bake produces and measures
    // comes from that font alone.
    alone.font_data["sans"] = with_sans.font_data["sans"];
    alone.families[ui::Family::Proportional] = {"sans"};
    // The trial bakes into the window's own context. The definitions installed afterwards by
    // create_app replace what it installed.
    const bool bakes = survives_trial(
        [&] {
            ui::install_fonts(context, alone);
            return ui::baked_fonts_look_sound(context);
        },
        font_bake_timeout);
    // A trial that fails, crashes or times out keeps the defaults; only a sound bake adds the
    // font.
    return bakes ? with_sans : definitions;
}

ui::Visuals window_visuals() {
    ui::Visuals visuals = ui::dark_visuals();
    visuals.override_text_color = text_colour;
    visuals.panel_fill = panel_fill;
    visuals.window_fill = card_fill;
    visuals.extreme_bg_color = field_fill;
    visuals.selection_bg = selection_fill;
    visuals.hyperlink_color = left_colour;
    visuals.noninteractive.bg_stroke = {1.0F, outline_colour};
    // Both fills are set, so a widget drawn with either the strong or the weak fill gets the same
    // colour.
    visuals.inactive.bg_fill = visuals.inactive.weak_bg_fill = inactive_fill;
    visuals.hovered.bg_fill = visuals.hovered.weak_bg_fill = hovered_fill;
    // The same radius in all five widget states keeps corners from changing shape on hover, press
    // or open.
    for (ui::WidgetVisuals* state : {&visuals.noninteractive, &visuals.inactive, &visuals.hovered,
                                     &visuals.active, &visuals.open}) {
        state->corner_radius = 9;
    }
    return visuals;
}

void apply_spacing_style(ToolkitContext& context) {
    // The context's current spacing is read first, so only these three fields change and the rest
    // keep the toolkit's values.
    ui::Spacing spacing = ui::spacing(context);
    spacing.item_spacing = {8, 8};
    spacing.button_padding = {12, 6};
    spacing.interact_size.y = 28;
    ui::set_spacing(context, spacing);
}

std::shared_ptr<WindowApp> create_app(std::shared_ptr<ToolkitContext> context,
                                      const AppEnvironment& environment) {
    // The font definitions are computed, including the trial bake, before their result is
    // installed over whatever the trial left in the context.
    ui::install_fonts(*context, window_font_definitions(*context, environment.local_app_data));
    ui::set_visuals(*context, window_visuals());
    apply_spacing_style(*context);

    auto app = std::make_shared<WindowApp>();
    WindowState& state = app->state;
    state.context = std::move(context);
    state.platform = environment.platform;
    // The demo fills in the text and recomputes its input bits before the encoding job starts.
    if (environment.demo) {
        state.text = "Hello from Atlanta";
        recompute_input_bits(state);
        start_encoding(state);
    }
    return app;
}

// `busy` is true only while a job is still running. It is passed on to the central panel.
void window_update(WindowState& state, ToolkitContext& context) {
    bool busy = false;
    if (state.worker) {
        Polled polled = poll_worker(*state.worker);
        switch (polled.poll) {
            case Poll::Nothing:
                // The timed repaint is optional in the context, so it is requested only when the
                // shell provided it.
                if (context.request_repaint_after) context.request_repaint_after(job_repaint_delay);
                busy = true;
                break;
            case Poll::Closed:
                state.status = "The worker stopped unexpectedly";
                break;
            case Poll::Message:
                take_message(state, std::move(*polled.message));
                break;
        }
        // A message or a closed channel ends the job, so the worker is dropped and later frames no
        // longer poll it.
        if (!busy) state.worker.reset();
    }

    // 310 points at every window width: the widest lookup-table row (16 bits and a five-digit
    // payload) fits, and the cards get all the width that a larger window adds.
    ui::side_panel_left(context, "settings", 310, panel_frame(ui::same_margin(12)),
                        [&](ui::Ui& ui) { settings_panel_body(ui, state); });
    // The side and bottom panels are laid out before the central panel, which is given the space
    // left over.
    ui::bottom_panel(context, "status", 20, panel_frame({18, 18, 8, 8}),
                     [&](ui::Ui& ui) { status_panel_body(ui, state.worker, state.status); });
    ui::central_panel(context, panel_frame({6, 18, 16, 4}),
                      [&](ui::Ui& ui) { central_panel_body(ui, state, busy); });
}

void settings_panel_body(ui::Ui& ui, WindowState& state) {
    ui::Frame card;
    card.fill = card_fill;
    card.inner_margin = ui::same_margin(16);
    card.corner_radius = 16;
    ui::frame(ui, card, [&](ui::Ui& inside) { settings_scroll(inside, state); });
}

void settings_scroll(ui::Ui& ui, WindowState& state) {
    // The card is stretched to all the space it is given, so it fills the panel even when the
    // settings column is shorter.
    ui::set_min_size(ui, ui::available_size(ui));
    ui::vertical_scroll(ui, "settings_scroll", [&](ui::Ui& s) { settings_column(s, state); });
}

void status_panel_body(ui::Ui& ui, const std::optional<Worker>& worker, const std::string& status) {
    ui::row(ui, [&](ui::Ui& r) { status_bar(r, worker, status); });
}

// For example, the label "Encoding" with done 3 and a total of 12 gives "Encoding 3/12".
std::string progress_text(const Worker& worker, std::uint64_t done) {
    return std::string(worker.label) + " " + std::to_string(done) + "/" +
           std::to_string(worker.total);
}

// For example, done 3 of 12 gives 0.25. A count above the total is capped at 1.
float progress_fraction(const Worker& worker, std::uint64_t done) {
    return std::min(static_cast<float>(done) / static_cast<float>(worker.total), 1.0F);
}

void status_bar(ui::Ui& ui, const std::optional<Worker>& worker, const std::string& status) {
    if (worker) {
        // Only displayed: no ordering with the codec's workers is needed.
        const std::uint64_t done = worker->progress->load(std::memory_order_relaxed);
        // The bar is 220 points wide and its text is the count; the status text follows it on the
        // same row.
        ui::progress_bar(ui, progress_fraction(*worker, done), 220, progress_text(*worker, done));
    }
    muted_label(ui, status);
}

void central_panel_body(ui::Ui& ui, WindowState& state, bool busy) {
    // The mode tabs stay outside the scroll area, so they remain visible while the central panel
    // scrolls.
    ui::row(ui, [&](ui::Ui& r) { mode_tabs(r, state.mode); });
    ui::space(ui, 4);
    ui::vertical_scroll(ui, "central_scroll", [&](ui::Ui& s) { central_panel(s, state, busy); });
}

// Clicking a tab writes its mode straight into the state's mode, which the central panel reads.
void mode_tabs(ui::Ui& ui, WindowMode& mode) {
    ui::selectable_value(ui, mode, WindowMode::BinaryToAudio, "Binary to audio");
    ui::selectable_value(ui, mode, WindowMode::AudioToBinary, "Audio to binary");
}

Status run_window() {
    // The console is released before the shell opens the window.
    release_console();
    WindowDescription description;
    description.title = "Chirpex";
    description.inner_size = {1220, 800};
    description.min_inner_size = {900, 600};
    // The shell hands its context to this factory once. The returned update captures the app by
    // shared pointer, so the state lives as long as the update does and persists from frame to
    // frame.
    return run_shell(description, [](std::shared_ptr<ToolkitContext> context) -> FrameUpdate {
        std::shared_ptr<WindowApp> app = create_app(std::move(context), process_environment());
        return [app](ToolkitContext& ctx) { window_update(app->state, ctx); };
    });
}

}  // namespace chirpex
