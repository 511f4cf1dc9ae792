// SPDX-License-Identifier: GPL-2.0-or-later
// The frame plan of settings that a test takes to be valid.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "codec/plan.h"
#include "codec/settings.h"

namespace chirpex {

// Settings the codec refuses fail the test where they are used.
inline FramePlan plan_of(const Settings& settings) {
    Result<FramePlan> plan = plan_for_settings(settings);
    if (!plan.ok()) ADD_FAILURE() << plan.error();
    return std::move(plan).value();
}

}  // namespace chirpex
