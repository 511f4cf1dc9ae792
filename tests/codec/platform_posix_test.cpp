// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>

#include "codec/platform.h"
#include "codec/workers.h"

namespace chirpex {
namespace {

// Keeps the calling thread on the first `wanted` of the processors it may run on, as `taskset`
// keeps a process, and gives it back all of them at the end.
class AffinityLimit {
  public:
    explicit AffinityLimit(int wanted) {
        ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        if (!ok_) return;
        cpu_set_t limited;
        CPU_ZERO(&limited);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&limited) < wanted; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) CPU_SET(cpu, &limited);
        }
        ok_ = sched_setaffinity(0, sizeof limited, &limited) == 0;
    }
    ~AffinityLimit() {
        if (ok_) sched_setaffinity(0, sizeof saved_, &saved_);
    }
    bool ok() const { return ok_; }

  private:
    cpu_set_t saved_;
    bool ok_ = false;
};

int allowed_processors() {
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
}

// Under `taskset -c 0-3` a run takes 3 workers, not one less than every processor of the
// machine.
TEST(ProcessorCount, CountsOnlyTheProcessorsThisProcessMayRunOn) {
    const int allowed = allowed_processors();
    ASSERT_GT(allowed, 0);
    EXPECT_EQ(processor_count(), static_cast<unsigned>(allowed));
    if (allowed < 2) GTEST_SKIP() << "one processor: no smaller set to run on";
    for (const int limit : {1, 2, std::min(allowed, 4)}) {
        const AffinityLimit limited(limit);
        ASSERT_TRUE(limited.ok());
        EXPECT_EQ(processor_count(), static_cast<unsigned>(limit));
        EXPECT_EQ(worker_count(100), static_cast<std::size_t>(std::max(limit - 1, 1))) << limit;
    }
    EXPECT_EQ(processor_count(), static_cast<unsigned>(allowed));
}

}  // namespace
}  // namespace chirpex
