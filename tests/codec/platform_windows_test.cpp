// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <bitset>

#include "codec/platform.h"
#include "codec/workers.h"

namespace chirpex {
namespace {

using Mask = std::bitset<sizeof(DWORD_PTR) * 8>;

// Keeps the process on the first `wanted` of the processors it may run on, as
// `start /affinity` keeps it, and gives it back all of them at the end.
class AffinityLimit {
  public:
    explicit AffinityLimit(std::size_t wanted) {
        DWORD_PTR system = 0;
        ok_ = GetProcessAffinityMask(GetCurrentProcess(), &saved_, &system) != 0;
        if (!ok_) return;
        DWORD_PTR limited = 0;
        for (std::size_t cpu = 0; cpu < Mask().size() && Mask(limited).count() < wanted; ++cpu) {
            const DWORD_PTR bit = DWORD_PTR{1} << cpu;
            if ((saved_ & bit) != 0) limited |= bit;
        }
        ok_ = SetProcessAffinityMask(GetCurrentProcess(), limited) != 0;
    }
    ~AffinityLimit() {
        if (ok_) SetProcessAffinityMask(GetCurrentProcess(), saved_);
    }
    bool ok() const { return ok_; }

  private:
    DWORD_PTR saved_ = 0;
    bool ok_ = false;
};

std::size_t allowed_processors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 0;
    return Mask(process).count();
}

// Started on four processors a run takes 3 workers, not one less than every processor of the
// machine.
TEST(ProcessorCount, CountsOnlyTheProcessorsThisProcessMayRunOn) {
    const std::size_t allowed = allowed_processors();
    ASSERT_GT(allowed, 0u);
    EXPECT_EQ(processor_count(), allowed);
    if (allowed < 2) GTEST_SKIP() << "one processor: no smaller set to run on";
    for (const std::size_t limit :
         {std::size_t{1}, std::size_t{2}, std::min<std::size_t>(allowed, 4)}) {
        const AffinityLimit limited(limit);
        ASSERT_TRUE(limited.ok());
        EXPECT_EQ(processor_count(), limit);
        EXPECT_EQ(worker_count(100), std::max<std::size_t>(limit - 1, 1)) << limit;
    }
    EXPECT_EQ(processor_count(), allowed);
}

}  // namespace
}  // namespace chirpex
