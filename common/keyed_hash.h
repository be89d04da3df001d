// The keyed hashes of the search, each for what it is for: SipHash-1-3
// (`keyed_hash`, `hash_lowered`, `hash_exact`), keyed afresh each run, where
// a shared hash would be taken for a match, over a name's bytes a word of
// eight at a time from its end; pair-multiply-shift (`piece_hash`) for the
// slots of names of one length; one product (`filter_hash`) for slots and
// filters whose every match is compared after. Two names that compare
// unequal share a SipHash only by chance of the key, as SipHash's
// published analysis shows for any two messages: no name can be crafted
// against a key it cannot see.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/words.h"

namespace trimwell {

// What makes one run's hashes its own. The default key serves where no
// random one can be had.
struct hash_key {
  std::uint64_t k0 = 0x0706050403020100;
  std::uint64_t k1 = 0x0f0e0d0c0b0a0908;
};

// SipHash-1-3 over words given one at a time: one round a word, three at
// the end.
class keyed_hash {
 public:
  explicit keyed_hash(const hash_key& key)
      : v0_(key.k0 ^ 0x736f6d6570736575),
        v1_(key.k1 ^ 0x646f72616e646f6d),
        v2_(key.k0 ^ 0x6c7967656e657261),
        v3_(key.k1 ^ 0x7465646279746573) {}

  void add_word(std::uint64_t word) {
    v3_ ^= word;
    round();
    v0_ ^= word;
  }

  // The hash, with the bytes that fill no word, fewer than eight, in the
  // low bytes of last, and the length of all that was hashed.
  std::uint64_t finish(std::uint64_t last, std::size_t length) {
    add_word(last | static_cast<std::uint64_t>(length) << 56);
    v2_ ^= 0xff;
    round();
    round();
    round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_, v1_, v2_, v3_;
};

// The bytes, fewer than eight, in the low bytes of a word, the rest zero.
inline std::uint64_t short_word(std::string_view bytes) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return word;
}

// The bytes of the name left of its last whole words, fewer than eight,
// lowered, in the low bytes of a word. Read within the name: from its first
// word where it has one.
inline std::uint64_t first_bytes(std::string_view name) {
  const std::size_t rest = name.size() % 8;
  if (name.size() >= 8 && rest > 0)
    return lower_ascii_word(load_word(name.data()) &
                            (~std::uint64_t{0} >> (64 - 8 * rest)));
  return lower_ascii_word(short_word(name.substr(0, rest)));
}

// The hash of a name's bytes with ASCII letters lowered: its whole words
// from its end, then its first bytes.
inline std::uint64_t hash_lowered(std::string_view name, const hash_key& key) {
  keyed_hash hash(key);
  for (std::size_t end = name.size(); end >= 8; end -= 8)
    hash.add_word(lower_ascii_word(load_word(name.data() + end - 8)));
  return hash.finish(first_bytes(name), name.size());
}

// The hash of a name's bytes exactly as they are.
inline std::uint64_t hash_exact(std::string_view name, const hash_key& key) {
  keyed_hash hash(key);
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8)
    hash.add_word(load_word(name.data() + at));
  return hash.finish(short_word(name.substr(at)), name.size());
}

// A hash of names for a table's slots alone, whose every shared hash costs
// only a look that compares the names themselves: far cheaper than
// SipHash, one product and two sums for each eight bytes. Pair-multiply-
// shift (Thorup, "High Speed Hashing for Integers and Strings", 3.6): the
// sum, over the lowered bytes' 32-bit pieces from the end, two by two, of
// the product of each piece plus a random 64-bit number of its own place,
// drawn from the key, and a product of the length. Two names share the
// top b bits by chance of the numbers only, at most 2 in 2^b, whatever
// the names: a table slotted by them stays short however it is filled.
class piece_hash {
 public:
  piece_hash() = default;
  // For names of up to longest bytes.
  piece_hash(const hash_key& key, std::size_t longest) {
    multipliers_.resize(2 * (longest / 8 + 2) + 1);
    for (std::size_t at = 0; at < multipliers_.size(); ++at) {
      keyed_hash drawn(key);
      drawn.add_word(at);
      multipliers_[at] = drawn.finish(0, 8);
    }
  }

  std::uint64_t operator()(std::string_view name) const {
    const std::uint64_t* multiplier = multipliers_.data();
    std::uint64_t sum = multiplier[0] * name.size();
    ++multiplier;
    const auto add = [&](std::uint64_t word) {
      sum += (multiplier[0] + (word >> 32)) *
             (multiplier[1] + (word & 0xffffffff));
      multiplier += 2;
    };
    // Sixteen bytes lowered at once, as names are long.
    std::size_t end = name.size();
    for (; end >= 16; end -= 16) {
      const std::array<std::uint64_t, 2> halves =
          halves_of(lower_ascii_bytes16(load_bytes16(name.data() + end - 16)));
      add(halves[1]);
      add(halves[0]);
    }
    if (end >= 8) add(lower_ascii_word(load_word(name.data() + end - 8)));
    add(first_bytes(name));
    return sum;
  }

 private:
  std::vector<std::uint64_t> multipliers_;
};

// A hash of one word, for filters and slots alone, whose every false pass
// or shared slot costs only a look that the well-keyed structure behind it
// answers: a product by an odd multiplier drawn from the key, whose top
// bits pick a slot as multiply-shift hashing does.
inline std::uint64_t filter_hash(std::uint64_t word, const hash_key& key) {
  const std::uint64_t product = (word ^ key.k0) * (key.k1 | 1);
  return product ^ product >> 32;
}

}  // namespace trimwell
