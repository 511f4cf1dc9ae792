// The default font set, built into the program: DejaVu Sans and DejaVu Sans Mono.
#pragma once

#include <cstdint>
#include <span>

namespace chirpex::ui {

std::span<const std::uint8_t> dejavu_sans_ttf();
std::span<const std::uint8_t> dejavu_sans_mono_ttf();

}  // namespace chirpex::ui
