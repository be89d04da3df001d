#include "common/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace trimwell {
namespace {

using views = std::vector<std::string_view>;

TEST(NameIndex, FindsTheFirstEqualNameWithAsciiLetterCaseAside) {
  const name_list names = make_name_list(
      {"Fx01", "fx01", "", "\xc9t\xe9", "fx0", std::string_view("a\0b", 3)});
  const name_index index(names, {});
  const struct {
    std::string_view name;
    std::optional<std::size_t> position;
  } cases[] = {
      {"fx01", 0},       {"FX01", 0},
      {"", 2},           {"\xc9T\xe9", 3},
      {"\xe9t\xe9", {}}, {"fx", {}},
      {"fx01 ", {}},     {std::string_view("a\0B", 3), 5},
      {"a", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(index.find(c.name), c.position) << '"' << c.name << '"';
}

// A name of 8-byte blocks, one for each letter of the word.
std::string blocks(const std::string& word) {
  std::string name;
  for (const char letter : word) name += std::string(8, letter);
  return name;
}

// Tables crafted against a word-at-a-time hash of our own: under a keyed
// hash each costs what random names cost, whatever the key.
TEST(NameIndex, CraftedNamesCostNoMoreThanRandomOnes) {
  name_list permutations;
  std::string letters = "abcdefg";
  do permutations.push_back(blocks(letters));
  while (std::next_permutation(letters.begin(), letters.end()) &&
         permutations.size() < 2000);
  // Thirteen words, each ending in 'a' or in 0xE1, an even number of them
  // in 0xE1: differences in the words' top bits, which a plain product
  // cancels under every multiplier.
  name_list top_bits;
  for (unsigned pattern = 0; pattern < (1u << 13); ++pattern) {
    if (std::popcount(pattern) % 2 != 0) continue;
    std::string name;
    for (unsigned word = 0; word < 13; ++word)
      name += std::string(7, 'x') + (pattern >> word & 1 ? '\xe1' : 'a');
    top_bits.push_back(name);
  }
  // Words that differ in a low half and a high half by the same bits,
  // which a folded product can carry into each other; no byte a letter.
  name_list halves;
  for (unsigned i = 0; i < 4096; ++i) {
    std::string low(4, '\x80'), high(4, '\x80');
    for (unsigned nibble = 0; nibble < 3; ++nibble)
      low[nibble] = high[nibble] =
          static_cast<char>(0x80 | (i >> (4 * nibble) & 0xf));
    halves.push_back(low + std::string(4, '\x80') + std::string(4, '\x80') +
                     high);
  }
  for (const name_list* crafted : {&permutations, &top_bits, &halves})
    for (const hash_key key : {hash_key{}, hash_key{0xd1b54a32d192ed03, 7}}) {
      const name_index index(*crafted, key);
      EXPECT_LT(index.longest_probe(), 40u);
      for (std::size_t i = 0; i < crafted->size(); i += 97)
        EXPECT_EQ(index.find((*crafted)[i]), i);
    }
}

TEST(NameIndex, ANameOfAnotherNamesHashIsNotThatName) {
  // The slot's bits of the hash are no proof: the bytes are compared.
  const name_list names = make_name_list({"fx01", "fx02"});
  const name_index index(names, {});
  EXPECT_EQ(index.find("fx03", hash_lowered("fx01", {})), std::nullopt);
  EXPECT_EQ(index.find("FX01", hash_lowered("fx01", {})), 0u);
}

TEST(NameIndex, HoldsTheWholeHashOfEachNameAndNoOther) {
  const name_list names = make_name_list({"fx01", "fx02"});
  const name_index index(names, {});
  const std::uint64_t hash = hash_lowered("FX01", {});
  EXPECT_TRUE(index.holds_hash(hash));
  EXPECT_FALSE(index.holds_hash(hash_lowered("fx03", {})));
  // The same slot and the same bits beside the position: only the rest of
  // the hash tells the names apart.
  EXPECT_FALSE(index.holds_hash(hash ^ std::uint64_t{1} << 20));
}

TEST(NameIndex, EachOfManyNamesNotHeldIsToldAsSuchByItsFreeSlot) {
  // Names not held whose hash has no bits of its own beside a position
  // (as a free slot holds none): a free first slot tells that none is held,
  // and no position is read from it.
  std::vector<std::string> held, not_held;
  for (int i = 0; i < 65536; ++i) held.push_back("model" + std::to_string(i));
  const std::uint32_t position_mask = (std::uint32_t{1} << 17) - 1;
  for (int i = 0; not_held.size() < 16; ++i) {
    const std::string name = "absent" + std::to_string(i);
    if ((static_cast<std::uint32_t>(hash_lowered(name, {})) & ~position_mask) ==
        0)
      not_held.push_back(name);
  }
  const name_list names = make_name_list(views(held.begin(), held.end()));
  const name_list sought =
      make_name_list(views(not_held.begin(), not_held.end()));
  const name_index index(names, {});
  std::size_t told = 0;
  index.find_each(sought, [&](std::size_t, bool found) {
    EXPECT_FALSE(found);
    ++told;
  });
  EXPECT_EQ(told, not_held.size());
}

TEST(NameIndex, ManyNamesLookedUpTogetherAreEachToldByTheirWholeHash) {
  // A name not held whose probe meets a slot whose bits of the hash agree
  // with its own, but whose name's whole hash does not: by chance 1 in
  // 2^14 a slot here, met a few times among so many.
  std::vector<std::string> held, sought;
  for (int i = 0; i < 131072; ++i) {
    held.push_back("model" + std::to_string(i));
    sought.push_back((i % 2 ? "absent" : "model") + std::to_string(i));
  }
  const name_list names = make_name_list(views(held.begin(), held.end()));
  const name_list looked_up =
      make_name_list(views(sought.begin(), sought.end()));
  const name_index index(names, {});
  std::size_t wrong = 0;
  index.find_each(looked_up, [&](std::size_t position, bool found) {
    wrong += found != (position % 2 == 0);
  });
  EXPECT_EQ(wrong, 0u);
}

TEST(NameIndex, NamesThatShareTheirSlotsAreAllFoundAndNoOtherIs) {
  // More names than the smallest index holds, each looked up, and names
  // that differ from them in a byte each are not found.
  name_list names;
  for (int i = 0; i < 100; ++i)
    names.push_back(blocks("ab") + std::to_string(i));
  const name_index index(names, {});
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(index.find(names[i]), i);
  EXPECT_EQ(index.find(blocks("ba") + "1"), std::nullopt);
  EXPECT_EQ(index.find(blocks("AB") + "7"), 7u);
  EXPECT_EQ(index.find(blocks("ab")), std::nullopt);
  const name_list none, one = make_name_list({"fx"});
  EXPECT_EQ(name_index(none, {}).longest_probe(), 0u);
  EXPECT_EQ(name_index(one, {}).longest_probe(), 1u);
}

}  // namespace
}  // namespace trimwell
