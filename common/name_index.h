// Names looked up by their bytes, ASCII letter case aside, as the game
// matches its file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/names.h"

namespace trimwell {

// What makes one run's hashes its own: names that a table crafted against
// one key packs into one run of slots spread out under another, so every
// run takes a key at random. The default key serves where no random one
// can be had.
struct hash_key {
  std::uint64_t multiplier = 0x100000001b3;  // odd
  std::uint64_t salt = 0;
};

// A hash of a name's folded bytes, built from its last byte towards its
// first: a search that meets a name's end first extends it one byte to the
// left at a time.
struct folded_hash {
  explicit folded_hash(const hash_key& key) : multiplier(key.multiplier) {}
  std::uint64_t value = 0;
  std::uint64_t power = 1;
  std::uint64_t multiplier;
  void prepend(char byte) {
    value += fold(byte) * power;
    power *= multiplier;
  }
};

std::uint64_t hash_folded(std::string_view name, const hash_key& key);

// An index over the names of a list, which must outlive it. Open
// addressing over the names' positions: 8 bytes a slot, at most half of
// the slots taken, no allocation per name.
class name_index {
 public:
  // With first_positions, also gives for each name the position of the
  // first name that equals it.
  name_index(const name_list& names, const hash_key& key,
             std::vector<std::uint32_t>* first_positions = nullptr);

  // The position of the first name that equals it, letter case aside.
  std::optional<std::size_t> find(std::string_view name) const {
    return find(name, hash_folded(name, key_));
  }
  // The same, with the name's hash_folded known.
  std::optional<std::size_t> find(std::string_view name,
                                  std::uint64_t hash) const;

  // How many slots the longest lookup of an indexed name reads: what a
  // table crafted against the key drives up.
  std::size_t longest_probe() const;

 private:
  // The slot that holds the name, or the free one where it would go.
  std::size_t slot_of(std::string_view name, std::uint64_t hash) const;

  const name_list* names_;
  hash_key key_;
  // A position + 1 (0: free) in the low 32 bits; bits of the hash in the
  // high ones, so that a probe seldom reads a name that is not the one
  // sought.
  std::vector<std::uint64_t> slots_;
};

}  // namespace trimwell
