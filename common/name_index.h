// Names looked up by their bytes, ASCII letter case aside, as the game
// matches its file names.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
  std::uint64_t multiplier = 0x9e3779b97f4a7c15;  // odd
  std::uint64_t salt = 0;

  // A key from random words: the multiplier made odd, as a product needs
  // it to lose no bit.
  static hash_key from_random(std::uint64_t multiplier, std::uint64_t salt) {
    return {.multiplier = multiplier | 1, .salt = salt};
  }
};

// Eight bytes as one word, the first of them in its low byte.
inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

// The word with its ASCII letters A to Z in lower case, every other byte as
// it is, all eight at once.
inline std::uint64_t fold_word(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  const std::uint64_t low = word & (0x7f * ones);
  // The top bit of each byte: at least 'A', more than 'Z', below 0x80.
  const std::uint64_t from_a = low + (0x80 - 'A') * ones;
  const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * ones;
  const std::uint64_t upper = from_a & ~past_z & ~word & (0x80 * ones);
  return word | upper >> 2;
}

// A hash of a name's folded bytes, taken a word of eight at a time from its
// end, the first bytes that fill no word last: a search that meets a
// name's end first extends it to the left a word at a time, and hashes
// each length it tries with one word more at most. Two names that compare
// unequal share a hash only by chance of the key, whatever their bytes.
class folded_hash {
 public:
  explicit folded_hash(const hash_key& key)
      : state_(key.salt), multiplier_(key.multiplier) {}
  // The next eight bytes to the left, folded. A product alone keeps a
  // difference in a word's top bit where it was, and two such differences
  // cancel whatever the multiplier; folding the high half into the low
  // one carries it into the next word's product, where the key decides.
  void prepend_word(std::uint64_t folded) {
    const std::uint64_t product = (state_ ^ folded) * multiplier_;
    state_ = product ^ product >> 32;
  }
  // The hash of the name of the given length whose words so far are
  // prepended, with the bytes left of them, fewer than eight and folded,
  // in the low bytes of first (first_bytes gives them).
  std::uint64_t finish(std::uint64_t first, std::size_t length) const {
    std::uint64_t hash = (state_ ^ first) * multiplier_ ^ length;
    hash = (hash ^ (hash >> 31)) * 0xbf58476d1ce4e5b9;
    return hash ^ (hash >> 29);
  }

 private:
  std::uint64_t state_;
  std::uint64_t multiplier_;
};

// The bytes of the name left of its last whole words, fewer than eight,
// folded, in the low bytes of a word: the part of its hash that comes last.
// Read within the name: from its first word where it has one.
inline std::uint64_t first_bytes(std::string_view name) {
  const std::size_t rest = name.size() % 8;
  std::uint64_t first = 0;
  if (name.size() >= 8 && rest > 0)
    first = load_word(name.data()) & (~std::uint64_t{0} >> (64 - 8 * rest));
  else
    for (std::size_t i = 0; i < rest; ++i)
      first |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return fold_word(first);
}

std::uint64_t hash_folded(std::string_view name, const hash_key& key);

// The names of some list, read by position, which must outlive it: a
// name_list, or a list of files by their spellings, copying none of them.
class name_source {
 public:
  template <typename Names>
  name_source(const Names& names)  // NOLINT: any list of names will do
      : names_(&names),
        size_(names.size()),
        at_([](const void* list, std::size_t position) -> std::string_view {
          const Names& of = *static_cast<const Names*>(list);
          if constexpr (requires { of.spelling(position); })
            return of.spelling(position);
          else
            return of[position];
        }) {}
  std::size_t size() const { return size_; }
  std::string_view operator[](std::size_t position) const {
    return at_(names_, position);
  }

 private:
  const void* names_;
  std::size_t size_;
  std::string_view (*at_)(const void*, std::size_t);
};

// An index over the names of a list, which must outlive it. Open
// addressing over the names' positions: 8 bytes a slot, at most half of
// the slots taken, no allocation per name.
class name_index {
 public:
  name_index(name_source names, const hash_key& key);

  // The position of the first name that equals it, letter case aside.
  std::optional<std::size_t> find(std::string_view name) const {
    return find(name, hash_folded(name, key_));
  }
  // The same, with the name's hash_folded known.
  std::optional<std::size_t> find(std::string_view name,
                                  std::uint64_t hash) const;

  // The position of the first name that equals the one at the position.
  std::size_t first_equal(std::size_t position) const {
    return *find(names_[position]);
  }

  // How many slots the longest lookup of an indexed name reads: what a
  // table crafted against the key drives up. Only the tests ask, to hold
  // what a crafted table costs to a bound; it costs nothing until asked.
  std::size_t longest_probe() const;

 private:
  // The slot that holds the name, or the free one where it would go.
  std::size_t slot_of(std::string_view name, std::uint64_t hash) const;

  name_source names_;
  hash_key key_;
  // A position + 1 (0: free) in the low 32 bits; bits of the hash in the
  // high ones, so that a probe seldom reads a name that is not the one
  // sought.
  std::vector<std::uint64_t> slots_;
};

}  // namespace trimwell
