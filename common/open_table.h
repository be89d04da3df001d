// The one table of open addressing that the search's lookups use: entries
// in slots, half of them free at least, each found by one probe from its
// hash's home slot onward, round the end, to the first slot that is free
// or holds it. Each table is this with its own entry and its own test of
// what a slot holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/slot_range.h"

namespace trimwell {

// Entry: a plain type that is free as made by default, and tells so by
// its own `free()`.
template <typename Entry>
class open_table {
 public:
  // Slots for so many entries: twice as many, as slot_range sizes them.
  explicit open_table(std::size_t entries = 0)
      : range_(slot_range::for_entries(entries)), slots_(range_.size()) {}

  // The slot that the probe for the hash ends at: the first one that is
  // free, or that holds says holds what is sought.
  template <typename Holds>
  std::size_t find(std::uint64_t hash, Holds&& holds) const {
    for (std::size_t slot = range_.home(hash);; slot = range_.next(slot)) {
      const Entry& entry = slots_[slot];
      if (entry.free() || holds(entry)) return slot;
    }
  }

  // Puts in an entry that the table does not hold yet, at the first free
  // slot of its probe.
  void add(std::uint64_t hash, const Entry& entry) {
    slots_[find(hash, [](const Entry&) { return false; })] = entry;
  }

  Entry& operator[](std::size_t slot) { return slots_[slot]; }
  const Entry& operator[](std::size_t slot) const { return slots_[slot]; }

  // The hash's home slot: where its probe begins, to fetch from memory
  // ahead of it.
  const Entry& home_of(std::uint64_t hash) const {
    return slots_[range_.home(hash)];
  }

  // How many slots the probe for the hash reads to reach the slot.
  std::size_t probe_length(std::uint64_t hash, std::size_t slot) const {
    return range_.distance(range_.home(hash), slot) + 1;
  }

  std::size_t size() const { return slots_.size(); }

  // Every slot free again.
  void clear() { std::fill(slots_.begin(), slots_.end(), Entry{}); }

 private:
  slot_range range_;
  std::vector<Entry> slots_;
};

}  // namespace trimwell
