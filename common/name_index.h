// Names looked up by their bytes, ASCII letter case aside, as the game
// matches its file names.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/keyed_hash.h"
#include "common/names.h"
#include "common/open_table.h"

namespace trimwell {

// The names of some list, read by position, which must outlive it, as
// its own [] gives them or as an accessor reads them from it: copying none
// of them, and holding nothing but the list itself.
class name_source {
 public:
  template <typename Names>
  name_source(const Names& names)  // NOLINT: any list of names will do
      : name_source(&names, names.size(),
                    [](const void* list, std::size_t position) {
                      return std::string_view(
                          (*static_cast<const Names*>(list))[position]);
                    }) {}
  // Never of a list that goes at the end of the statement.
  template <typename Names>
  name_source(const Names&& names) = delete;
  // The names that `at` reads from the list, one for each position.
  template <typename List, std::string_view (*at)(const List&, std::size_t)>
  static name_source read_by(const List& list) {
    return name_source(&list, list.size(),
                       [](const void* of, std::size_t position) {
                         return at(*static_cast<const List*>(of), position);
                       });
  }
  std::size_t size() const { return size_; }
  std::string_view operator[](std::size_t position) const {
    return at_(names_, position);
  }

 private:
  using reader = std::string_view (*)(const void* list, std::size_t position);
  name_source(const void* names, std::size_t size, reader at)
      : names_(names), size_(size), at_(at) {}

  const void* names_;
  std::size_t size_;
  reader at_;
};

// An index over the names of a list, which must outlive it. Open
// addressing over the names' positions: 4 bytes a slot, at most half of
// the slots taken, and each name's hash beside, 8 bytes; no allocation
// per name. Small, so that much of it stays in the cache.
class name_index {
 public:
  name_index(name_source names, const hash_key& key);

  // The position of the first name that equals it, letter case aside.
  std::optional<std::size_t> find(std::string_view name) const {
    return find(name, hash_lowered(name, key_));
  }
  // The same, with the name's hash_lowered known.
  std::optional<std::size_t> find(std::string_view name,
                                  std::uint64_t hash) const;

  // Whether some indexed name has the hash_lowered. Names that differ share
  // one only by chance of the key, 1 in 2^64 for each pair: no name can be
  // crafted to. Reads no name.
  bool holds_hash(std::uint64_t hash) const;

  // Tells for each name of the list in turn whether holds_hash holds for
  // its hash, and gives visit its position and that. A name is told by its
  // hash alone: a large index is read at random, and its names' bytes
  // would be a second wait each. What the lookups of the next few names
  // read is fetched from memory first, so that the waits for it overlap.
  template <typename Visit>
  void find_each(name_source names, Visit&& visit) const {
    // A group at a time, each step for the whole group before the next:
    // the names' slots, then the hashes of the names they hold, if their
    // bits of the hash agree. The group's waits for memory overlap. Most
    // names end at their first slot, found there or not, and are told
    // without a branch on either, as half are found and half not.
    constexpr std::size_t group = 32;
    std::uint64_t hashes[group];
    slot homes[group];          // what the name's first slot holds
    std::uint32_t held[group];  // its position if their bits agree, or 0
    if (hashes_.empty()) {
      for (std::size_t position = 0; position < names.size(); ++position)
        visit(position, false);
      return;
    }
    for (std::size_t first = 0; first < names.size(); first += group) {
      const std::size_t count = std::min(group, names.size() - first);
      for (std::size_t at = 0; at < count; ++at)
        hashes[at] = hash_and_fetch(names[first + at]);
      for (std::size_t at = 0; at < count; ++at) {
        homes[at] = slots_.home_of(hashes[at]);
        const bool taken = !homes[at].free();
        const bool agrees = taken & (tag_in(homes[at]) == tag_of(hashes[at]));
        held[at] = agrees ? position_in(homes[at]) : 0;
        __builtin_prefetch(&hashes_[held[at]]);
      }
      for (std::size_t at = 0; at < count; ++at) {
        // Where the bits disagree, held is 0: hashes_[0] is some name's
        // hash all the same, and one equal to the sought hash proves it
        // held, whichever name it is.
        const bool here = hashes_[held[at]] == hashes[at];
        // A free first slot tells that no name of the hash is held.
        const bool free_home = homes[at].free();
        const bool told_at_home = here | free_home;
        visit(first + at, told_at_home ? here : holds_hash(hashes[at]));
      }
    }
  }

  // How many slots the longest lookup of an indexed name reads: what a
  // table crafted against the key drives up. Only the tests ask, to hold
  // what a crafted table costs to a bound; it costs nothing until asked.
  std::size_t longest_probe() const;

 private:
  // The name's hash_lowered; its home slot is fetched from memory meanwhile.
  std::uint64_t hash_and_fetch(std::string_view name) const {
    const std::uint64_t hash = hash_lowered(name, key_);
    __builtin_prefetch(&slots_.home_of(hash));
    return hash;
  }

  // A position + 1 (0: free) in the low bits, as many as the slots need;
  // bits of the hash in the others, so that a probe seldom reads a name
  // that is not the one sought.
  struct slot {
    std::uint32_t bits = 0;
    bool free() const { return bits == 0; }
  };

  // The slot that holds the name, or the free one where it would go.
  std::size_t slot_of(std::string_view name, std::uint64_t hash) const;

  // The position of the name that a slot holds.
  std::size_t position_in(slot held) const {
    return (held.bits & position_mask()) - 1;
  }
  std::uint32_t position_mask() const {
    return (std::uint32_t{1} << position_bits_) - 1;
  }
  // Bits of the hash that pick no slot, above the position's.
  std::uint32_t tag_of(std::uint64_t hash) const {
    return static_cast<std::uint32_t>(hash) & ~position_mask();
  }
  std::uint32_t tag_in(slot held) const { return held.bits & ~position_mask(); }
  // Whether the slot holds a name of the hash.
  bool holds(slot held, std::uint64_t hash) const {
    return tag_in(held) == tag_of(hash) && hashes_[position_in(held)] == hash;
  }

  name_source names_;
  hash_key key_;
  open_table<slot> slots_;
  unsigned position_bits_ = 0;
  std::vector<std::uint64_t> hashes_;  // each name's, by its position
};

}  // namespace trimwell
