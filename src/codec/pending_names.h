// SPDX-License-Identifier: GPL-2.0-or-later
// The names of outputs still being written, kept where an abrupt end of the process can find
// them. A signal handler, a console event or an out-of-memory exit ends the process past every
// destructor, so each writer keeps one table of this kind in static memory that is never freed.
// A slot is claimed and released with atomic exchanges alone, which are safe in a signal
// handler, and no call allocates.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace chirpex {

// `Name` is what a removal needs (a folder and a file name, a path), copied in and out as it is.
template <class Name, std::size_t Slots>
class PendingNames {
    static_assert(std::is_trivially_copyable_v<Name>,
                  "a name goes in and out of its slot by plain assignment");

  public:
    // The slot that now holds `name`, or -1 when every slot is taken: that output is written
    // all the same, only without the clean-up.
    int add(const Name& name) noexcept {
        for (std::size_t slot = 0; slot < Slots; ++slot) {
            int expected = kFree;
            if (!slots_[slot].state.compare_exchange_strong(expected, kFilling)) continue;
            slots_[slot].name = name;
            slots_[slot].state.store(kPending);
            return static_cast<int>(slot);
        }
        return -1;
    }

    // Frees the slot (one that add gave, or -1 for none) and gives back what it held. A slot
    // that a removal has taken belongs to a process that is ending: it stays taken and gives
    // nothing, so that its name stays valid while the removal reads it.
    std::optional<Name> drop(int slot) noexcept {
        if (slot < 0) return std::nullopt;
        Slot& held = slots_[static_cast<std::size_t>(slot)];
        int expected = kPending;
        if (!held.state.compare_exchange_strong(expected, kFilling)) return std::nullopt;
        const Name name = held.name;
        held.name = Name{};
        held.state.store(kFree);
        return name;
    }

    // Calls `remove` once on every name held, for an ending process: the slots stay taken, so
    // that a writer still running drops nothing that is being removed. Safe in a signal handler
    // when `remove` is.
    template <class Remove>
    void remove_all(Remove&& remove) noexcept {
        for (Slot& held : slots_) {
            int expected = kPending;
            if (held.state.compare_exchange_strong(expected, kRemoving)) remove(held.name);
        }
    }

  private:
    enum State : int { kFree, kFilling, kPending, kRemoving };
    struct Slot {
        std::atomic<int> state{kFree};
        Name name{};
    };
    Slot slots_[Slots];
};

}  // namespace chirpex
