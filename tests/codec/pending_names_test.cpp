// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/pending_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace chirpex {
namespace {

// Which writer added a name, and in which of its rounds.
struct Name {
    int writer = -1;
    int round = -1;
    friend bool operator==(const Name&, const Name&) = default;
    friend auto operator<=>(const Name&, const Name&) = default;
};

// As the writers keep theirs: ready before any constructor runs, so that an exit during the
// start of the program finds a valid table.
constinit PendingNames<Name, 4> static_table;

std::vector<Name> removed_from(PendingNames<Name, 4>& table) {
    std::vector<Name> removed;
    table.remove_all([&](const Name& name) { removed.push_back(name); });
    std::sort(removed.begin(), removed.end());
    return removed;
}

TEST(PendingNames, EverySlotHoldsOneNameUntilTheTableIsFull) {
    PendingNames<Name, 4>& table = static_table;
    std::set<int> slots;
    for (int round = 0; round < 4; ++round) slots.insert(table.add({0, round}));
    EXPECT_EQ(slots, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(table.add({0, 4}), -1) << "a fifth name in four slots";

    EXPECT_EQ(table.drop(2), (Name{0, 2}));
    EXPECT_EQ(table.add({0, 5}), 2) << "a dropped slot is taken again";
    EXPECT_EQ(table.drop(2), (Name{0, 5}));
    for (const int slot : {0, 1, 3}) EXPECT_TRUE(table.drop(slot).has_value()) << slot;
    EXPECT_EQ(removed_from(table), std::vector<Name>{}) << "every name was dropped";
}

TEST(PendingNames, ADropGivesItsNameBackOnceAndNothingForNoSlot) {
    PendingNames<Name, 4> table;
    EXPECT_EQ(table.drop(-1), std::nullopt);
    const int slot = table.add({1, 1});
    ASSERT_GE(slot, 0);
    EXPECT_EQ(table.drop(slot), (Name{1, 1}));
    EXPECT_EQ(table.drop(slot), std::nullopt) << "a slot dropped twice";
}

TEST(PendingNames, ARemovalReachesEachHeldNameOnceAndKeepsItsSlots) {
    PendingNames<Name, 4> table;
    const int kept = table.add({2, 0});
    const int dropped = table.add({2, 1});
    const int also_kept = table.add({2, 2});
    ASSERT_TRUE(table.drop(dropped).has_value());

    EXPECT_EQ(removed_from(table), (std::vector<Name>{{2, 0}, {2, 2}}));
    EXPECT_EQ(removed_from(table), std::vector<Name>{}) << "a second removal";
    // The writers of the removed names run on while the process ends: their drops give back
    // nothing, and their slots stay out of use.
    EXPECT_EQ(table.drop(kept), std::nullopt);
    EXPECT_EQ(table.drop(also_kept), std::nullopt);
    std::set<int> free_slots{table.add({3, 0}), table.add({3, 1}), table.add({3, 2})};
    EXPECT_EQ(free_slots, (std::set<int>{-1, dropped, 3}));
}

// Writers add and drop at once while a removal runs, as on a signal during a parallel run: each
// name that got a slot is given back to its own writer or removed, exactly once.
TEST(PendingNames, EveryNameHeldIsDroppedOrRemovedExactlyOnceUnderConcurrentWriters) {
    constexpr int kWriters = 6;
    constexpr int kRounds = 20000;
    PendingNames<Name, 4> table;
    std::vector<std::vector<Name>> added(kWriters), given_back(kWriters);
    std::vector<Name> removed;
    std::atomic<int> started{0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([&, writer] {
            started.fetch_add(1);
            for (int round = 0; round < kRounds; ++round) {
                const Name name{writer, round};
                const int slot = table.add(name);
                if (slot < 0) continue;
                added[writer].push_back(name);
                if (const std::optional<Name> back = table.drop(slot)) {
                    EXPECT_EQ(*back, name) << "a drop gave back another writer's name";
                    given_back[writer].push_back(*back);
                }
            }
        });
    }
    while (started.load() < kWriters) std::this_thread::yield();
    table.remove_all([&](const Name& name) { removed.push_back(name); });
    for (std::thread& writer : writers) writer.join();

    std::vector<Name> all_added, accounted = removed;
    for (int writer = 0; writer < kWriters; ++writer) {
        all_added.insert(all_added.end(), added[writer].begin(), added[writer].end());
        accounted.insert(accounted.end(), given_back[writer].begin(), given_back[writer].end());
    }
    std::sort(all_added.begin(), all_added.end());
    std::sort(accounted.begin(), accounted.end());
    EXPECT_EQ(accounted, all_added);
    EXPECT_LE(removed.size(), 4U);
}

}  // namespace
}  // namespace chirpex
