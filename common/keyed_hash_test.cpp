#include "common/keyed_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace trimwell {
namespace {

TEST(KeyedHash, IsSipHash13) {
  // SipHash-1-3 under the key of zeros, as CPython's siphash13 gives them
  // (PYTHONHASHSEED=0, hash(bytes)): the reference the hash must match.
  const hash_key zeros{0, 0};
  std::string counting;
  for (char c = 1; c <= 24; ++c) counting += c;
  const struct {
    std::string message;
    std::uint64_t hash;
  } cases[] = {
      {"a", 0x407448d2b89b1813},
      {"abcdefg", 0x6db12aae9070f506},
      {"abcdefgh", 0x3f7b849c0b8e35ea},
      {"Glow_Effect.Rim-07", 0x6f58a8eda0206961},
      {counting, 0x7b5ea8edf9b7c0b3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hash_exact(c.message, zeros), c.hash) << c.message;
  // A name shorter than a word is one block: its folded hash is SipHash's
  // of its bytes in lower case.
  EXPECT_EQ(hash_lowered("ABcdEFg", zeros), 0x6db12aae9070f506u);
}

TEST(KeyedHash, LowersAWordAsEachOfItsBytesLowers) {
  for (int byte = 0; byte < 256; ++byte)
    for (std::size_t at = 0; at < 8; ++at) {
      std::string bytes = "0a.Z\x80\xff@[";
      bytes[at] = static_cast<char>(byte);
      std::string lowered = bytes;
      for (char& c : lowered) c = static_cast<char>(lower_ascii(c));
      EXPECT_EQ(lower_ascii_word(load_word(bytes.data())),
                load_word(lowered.data()))
          << byte << " at " << at;
    }
}

TEST(KeyedHash, ALoweredNameIsHashedAsItsWordsFromTheEndThenItsFirstBytes) {
  // The message SipHash takes for a name: its last word first, its bytes
  // before its whole words last; its length stays the name's.
  std::mt19937_64 random(11);
  const hash_key key{random(), random()};
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string name(length, '\0');
    for (char& c : name) c = static_cast<char>("aZ_9\xe9"[random() % 5]);
    std::string lowered = name;
    for (char& c : lowered) c = static_cast<char>(lower_ascii(c));
    std::string message;
    std::size_t end = lowered.size();
    for (; end >= 8; end -= 8) message += lowered.substr(end - 8, 8);
    message += lowered.substr(0, end);
    EXPECT_EQ(hash_lowered(name, key), hash_exact(message, key)) << length;
  }
}

TEST(KeyedHash, TheFilterMultipliesByAnOddNumber) {
  // An even one would lose a word's top bit.
  for (const hash_key key : {hash_key{0, 2}, hash_key{}, hash_key{5, 0}})
    EXPECT_NE(filter_hash(0, key) >> 48,
              filter_hash(std::uint64_t{1} << 63, key) >> 48);
}

TEST(KeyedHash, EveryByteCountsAndOnlyAsciiLetterCaseIsLowered) {
  const std::string name = "Glow_Effect.Rim-07\xc9x";  // 20 bytes: 2 words
  const hash_key key{0x0123456789abcdef, 0xfedcba9876543210};
  const std::uint64_t hash = hash_lowered(name, key);
  for (std::size_t at = 0; at < name.size(); ++at)
    for (unsigned bit = 0; bit < 8; ++bit) {
      std::string changed = name;
      changed[at] = static_cast<char>(changed[at] ^ (1u << bit));
      // Only the case bit of an ASCII letter leaves the name as it was.
      const bool same_letter =
          bit == 5 && std::isalpha(static_cast<unsigned char>(name[at]));
      EXPECT_EQ(hash_lowered(changed, key) == hash, same_letter)
          << at << " " << bit;
    }
  EXPECT_NE(hash_lowered(name, hash_key{}), hash);  // the key counts
  EXPECT_NE(hash_lowered(name.substr(1), key), hash);
  EXPECT_NE(hash_lowered(name + '\0', key), hash);  // so does the length
}

// How many of the hashes' top 20 bits are told apart: what a table's
// slots see.
std::size_t distinct_tops(const std::vector<std::uint64_t>& hashes) {
  std::vector<std::uint64_t> tops;
  for (const std::uint64_t hash : hashes) tops.push_back(hash >> 44);
  std::sort(tops.begin(), tops.end());
  return static_cast<std::size_t>(std::unique(tops.begin(), tops.end()) -
                                  tops.begin());
}

TEST(PieceHash, NamesThatDifferAnywhereSpreadOverTheSlots) {
  // Names crafted to differ in one place alone: the hash must take in
  // every bit of every piece of every length, each by its own place, or
  // such names share slots by the thousand. 4,096 hashes into 2^20 tops
  // share a few on average over keys, but names that differ by a count in
  // one piece meet one multiplier, whose product spreads them as a
  // lattice: none, or a few hundred for some keys.
  std::mt19937_64 random(5);
  const hash_key key{random(), random()};
  const piece_hash hash(key, 64);
  constexpr std::size_t count = 4096;
  for (const std::size_t length : {3, 5, 8, 12, 15, 16, 17, 24, 31, 40, 64})
    for (std::size_t at = 0; at < length; ++at) {
      // Twelve bits of a count from the byte at, as far as the name goes.
      std::vector<std::uint64_t> hashes;
      for (std::uint32_t n = 0; n < count; ++n) {
        std::string name(length, 'q');
        for (std::size_t bit = 0; bit < 12; bit += 4)
          if (at + bit / 4 < length)
            name[at + bit / 4] = static_cast<char>('0' + (n >> bit & 15));
        hashes.push_back(hash(name));
      }
      // Fewer bytes than the count needs give fewer names.
      const std::size_t names = std::size_t{1}
                                << 4 * std::min<std::size_t>(3, length - at);
      EXPECT_GT(distinct_tops(hashes), names * 3 / 4)
          << length << " bytes, from " << at;
    }
  // The same two words in either order, and the same two halves of a word.
  std::vector<std::uint64_t> words_swapped, halves_swapped;
  for (std::uint32_t n = 0; n < count / 2; ++n) {
    std::string a(8, 'a'), b(8, 'b');
    std::memcpy(a.data(), &n, 4);
    std::memcpy(b.data() + 4, &n, 4);
    words_swapped.push_back(hash(a + b));
    words_swapped.push_back(hash(b + a));
    halves_swapped.push_back(hash(a));
    halves_swapped.push_back(hash(a.substr(4) + a.substr(0, 4)));
  }
  EXPECT_GT(distinct_tops(words_swapped), count * 3 / 4);
  EXPECT_GT(distinct_tops(halves_swapped), count * 3 / 4);
}

}  // namespace
}  // namespace trimwell
