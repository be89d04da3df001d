#include "common/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trimwell {
namespace {

TEST(BaseName, CutsEverythingFromTheLastDot) {
  const struct {
    std::string_view name;
    std::string_view base;
  } cases[] = {
      {"fx.lgo", "fx"},     {"fx.old.lgo", "fx.old"},
      {"fx", "fx"},         {"fx.", "fx"},
      {".lgo", ""},         {".", ""},
      {"..lgo", "."},       {"", ""},
      {"a.b\\fx", "a"},     {"a.b/fx", "a"},
      {"FX01.LGO", "FX01"}, {"archive.tar.gz", "archive.tar"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base_name(c.name), c.base) << '"' << c.name << '"';
}

// The lengths are given because a zero byte would end the literal: 8 bytes go in, the 4 before the
// dot come out.
TEST(BaseName, KeepsBytesOutsideAsciiAsTheyAre) {
  EXPECT_EQ(base_name(std::string_view("\xe9\xff\0x.lgo", 8)),
            std::string_view("\xe9\xff\0x", 4));
}

TEST(NameList, KeepsEveryNameInOrderEmptyOnesAndRepeatsIncluded) {
  // Laid end to end, these end at bytes 0, 2, 2, 4, 7 and 13: an empty name ends where the one
  // before it does.
  const std::vector<std::string_view> names = {
      "", "fx", "", "fx", std::string_view("a\0b", 3), "fx.old"};
  const name_list list = make_name_list(names);
  ASSERT_EQ(list.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(list[i], names[i]) << i;
  EXPECT_EQ((name_list{}).size(), 0u);
  // Its iterators step as iterators do.
  auto at = list.begin();
  EXPECT_EQ(*at++, "");
  EXPECT_EQ(*at, "fx");
  EXPECT_EQ(*++at, "");
  EXPECT_EQ(std::distance(list.begin(), list.end()),
            static_cast<std::ptrdiff_t>(names.size()));
}

// Lengths 1 and 7 run only the byte loop, 8 and 16 only the word loop, the others both.
TEST(IsAscii, LooksAtEveryByte) {
  // A byte outside ASCII at each place a word at a time could pass over.
  for (std::size_t length : {1, 7, 8, 9, 16, 17, 18, 25})
    for (std::size_t at = 0; at < length; ++at) {
      std::string name(length, 'a');
      EXPECT_TRUE(is_ascii(name)) << length;
      name[at] = '\xe4';
      EXPECT_FALSE(is_ascii(name)) << length << " " << at;
    }
  EXPECT_TRUE(is_ascii(""));
  EXPECT_TRUE(is_ascii(std::string_view("\0\x7f", 2)));
}

TEST(EqualLowered, LowersTheLettersAToZAndNothingElse) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Aura", "aura", true},
      {"AZ", "az", true},
      {"az", "AZ", true},
      {"model", "yodel", false},
      {"model", "modem", false},
      {"model", "mode", false},
      {"@[", "`{", false},
      {"`{", "@[", false},
      {"\xc9", "\xe9", false},
      {"", "", true},
      {"fx01", "FX01", true},
      {"fx01", "fx02", false},
      // Eight bytes at a time, and the bytes past the last whole word.
      {"Effect_Fire_01", "effect_fire_01", true},
      {"effect_fire_01", "effect_fire_02", false},
      {"xffect_fire_01", "effect_fire_01", false},
      {"effect_xire_01", "effect_fire_01", false},
      {"effect_fire_01", "effect_fYre_01", false},
      {"effect_f", "EFFECT_F", true},
      {"effect_f", "effect_g", false},
      {"effect_fire_0123", "effect_fire_0124", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(equal_lowered(c.a, c.b), c.equal) << c.a << " " << c.b;
}

std::vector<std::string> names_of(const name_list& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

TEST(NameList, CopiesAndMovesKeepEveryName) {
  name_list list;
  std::vector<std::string> spelt;
  // Past a few growths of the buffer, and an empty name among them.
  for (int i = 0; i < 5000; ++i) {
    spelt.push_back(i == 7 ? "" : "fx" + std::to_string(i));
    list.push_back(spelt.back());
  }
  name_list copy = list;
  EXPECT_EQ(copy, list);
  EXPECT_EQ(names_of(copy), spelt);
  name_list moved = std::move(copy);
  EXPECT_EQ(names_of(moved), spelt);
  // A list moved from is empty, and takes names again.
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from list is valid
  copy.push_back("a");
  copy.push_back("again");
  EXPECT_EQ(names_of(copy), (std::vector<std::string>{"a", "again"}));
  copy = moved;
  EXPECT_EQ(copy, list);
  moved.push_back("one more");
  EXPECT_NE(moved, list);
  // Lists alike in their names' lengths alone are not alike.
  EXPECT_NE(make_name_list({"ab"}), make_name_list({"cd"}));
  // A list of one byte copies it too.
  const name_list one = make_name_list({"x"});
  const name_list copied = one;
  EXPECT_EQ(names_of(copied), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace trimwell
