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

// A hash of a name's folded bytes, built from its last byte towards its
// first: a search that meets a name's end first extends it one byte to the
// left at a time.
struct folded_hash {
  std::uint64_t value = 0;
  std::uint64_t power = 1;
  void prepend(char byte) {
    value += fold(byte) * power;
    power *= 0x100000001b3;
  }
};

std::uint64_t hash_folded(std::string_view name);

// An index over the names of a list, which must outlive it. Open
// addressing over the names' positions: 8 bytes a slot, at most half of
// the slots taken, no allocation per name.
class name_index {
 public:
  // With first_positions, also gives for each name the position of the
  // first name that equals it.
  explicit name_index(const name_list& names,
                      std::vector<std::uint32_t>* first_positions = nullptr);

  // The position of the first name that equals it, letter case aside.
  std::optional<std::size_t> find(std::string_view name) const {
    return find(name, hash_folded(name));
  }
  // The same, with the name's hash_folded known.
  std::optional<std::size_t> find(std::string_view name,
                                  std::uint64_t hash) const;

 private:
  // The slot that holds the name, or the free one where it would go.
  std::size_t slot_of(std::string_view name, std::uint64_t hash) const;

  const name_list* names_;
  // A position + 1 (0: free) in the low 32 bits; bits of the hash in the
  // high ones, so that a probe seldom reads a name that is not the one
  // sought.
  std::vector<std::uint64_t> slots_;
};

}  // namespace trimwell
