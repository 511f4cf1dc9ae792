// SPDX-License-Identifier: GPL-2.0-or-later
// One displayed frame of the settings column and the message card, headless. Nothing of theirs
// is cached, so the frame plan and its lookup table are rebuilt in every one.
#include <benchmark/benchmark.h>

#include "codec/plan.h"
#include "gui/jobs.h"
#include "gui/message_input_card.h"
#include "gui/settings_column.h"
#include "gui/toolkit/ui_driver.h"
#include "gui/window_state.h"

namespace chirpex {
namespace {

void settings_and_message_frame(benchmark::State& bench) {
    test::UiDriver driver;
    driver.context().recorder = nullptr;  // the real window records nothing
    WindowState state;
    state.context = driver.shared_context();
    state.platform = std::make_shared<WindowPlatform>();
    state.settings.digits = 6;
    state.settings.lut = bench.range(0) == 0 ? LutMode::Sequential : LutMode::Spread;
    state.text = "Hello from the benchmark";
    recompute_input_bits(state);
    driver.run_card([&](ui::Ui& ui) {
        settings_column(ui, state);
        message_input_card(ui, state, false);
    });
    for (auto _ : bench) driver.frame();
}
BENCHMARK(settings_and_message_frame)
    ->ArgName("spread")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// The share of a frame that the two plans take.
void six_digit_plan(benchmark::State& bench) {
    Settings settings;
    settings.digits = 6;
    settings.lut = bench.range(0) == 0 ? LutMode::Sequential : LutMode::Spread;
    for (auto _ : bench) benchmark::DoNotOptimize(plan_for_settings(settings));
}
BENCHMARK(six_digit_plan)->ArgName("spread")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace chirpex

BENCHMARK_MAIN();
