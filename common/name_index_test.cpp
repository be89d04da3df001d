#include "common/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>

namespace trimwell {
namespace {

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

// A name of 8-byte blocks, one for each letter of the word. Under the
// multiplier 0 a name's hash holds nothing but its length, so all that are
// made of as many blocks collide: a table of them is crafted against that
// key, which no run takes (a run's multiplier is odd).
std::string blocks(const std::string& word) {
  std::string name;
  for (const char letter : word) name += std::string(8, letter);
  return name;
}

TEST(NameIndex, ATableCraftedAgainstOneKeyCostsNoMoreUnderAnother) {
  std::string letters = "abcdefg";
  name_list crafted;
  do crafted.push_back(blocks(letters));
  while (std::next_permutation(letters.begin(), letters.end()) &&
         crafted.size() < 2000);
  EXPECT_EQ(name_index(crafted, {.multiplier = 0, .salt = 0}).longest_probe(),
            2000u);
  for (const hash_key key : {hash_key{}, hash_key{0xd1b54a32d192ed03, 7}}) {
    const name_index index(crafted, key);
    EXPECT_LT(index.longest_probe(), 40u);
    for (std::size_t i = 0; i < crafted.size(); i += 97)
      EXPECT_EQ(index.find(crafted[i]), i);
  }
}

TEST(NameIndex, NamesAlikeButForTopBitsCollideUnderNoKey) {
  // Thirteen words, each ending in 'a' or in 0xE1 (an 'a' with its top bit
  // set, which code page 1252 spells as an accented a), an even number of
  // them in 0xE1: a plain product keeps each such difference in its top
  // bit, where two cancel under every multiplier.
  name_list crafted;
  for (unsigned pattern = 0; pattern < (1u << 13); ++pattern) {
    if (std::popcount(pattern) % 2 != 0) continue;
    std::string name;
    for (unsigned word = 0; word < 13; ++word)
      name += std::string(7, 'x') + (pattern >> word & 1 ? '\xe1' : 'a');
    crafted.push_back(name);
  }
  ASSERT_EQ(crafted.size(), 4096u);
  for (const hash_key key : {hash_key{}, hash_key{0xd1b54a32d192ed03, 7}}) {
    const name_index index(crafted, key);
    EXPECT_LT(index.longest_probe(), 40u) << key.multiplier;
    for (std::size_t i = 0; i < crafted.size(); i += 97)
      EXPECT_EQ(index.find(crafted[i]), i);
  }
}

TEST(NameIndex, NamesThatShareTheirSlotsAreAllFoundAndNoOtherIs) {
  // Four such names fill half of the eight slots of a small index, all from
  // the same one: a lookup of a fifth must probe past them to a free slot,
  // and stop there.
  name_list names;
  for (const char* word : {"abc", "bca", "cab", "acb"})
    names.push_back(blocks(word));
  const name_index index(names, {.multiplier = 0, .salt = 0});
  EXPECT_EQ(index.longest_probe(), 4u);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(index.find(names[i]), i);
  EXPECT_EQ(index.find(blocks("bac")), std::nullopt);
  EXPECT_EQ(index.find(blocks("CBA")), std::nullopt);
  EXPECT_EQ(index.find(blocks("ABC")), 0u);
  EXPECT_EQ(name_index(make_name_list({}), {}).longest_probe(), 0u);
  EXPECT_EQ(name_index(make_name_list({"fx"}), {}).longest_probe(), 1u);
}

}  // namespace
}  // namespace trimwell
