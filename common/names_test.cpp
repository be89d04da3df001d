#include "common/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "common/name_index.h"
#include "common/paths.h"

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

TEST(BaseName, KeepsBytesOutsideAsciiAsTheyAre) {
  EXPECT_EQ(base_name(std::string_view("\xe9\xff\0x.lgo", 8)),
            std::string_view("\xe9\xff\0x", 4));
}

TEST(NameList, KeepsEveryNameInOrderEmptyOnesAndRepeatsIncluded) {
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

TEST(EqualFolded, FoldsTheLettersAToZAndNothingElse) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Aura", "aura", true},    {"AZ", "az", true},
      {"az", "AZ", true},        {"model", "yodel", false},
      {"model", "modem", false}, {"model", "mode", false},
      {"@[", "`{", false},       {"`{", "@[", false},
      {"\xc9", "\xe9", false},   {"", "", true},
      {"fx01", "FX01", true},    {"fx01", "fx02", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(equal_folded(c.a, c.b), c.equal) << c.a << " " << c.b;
}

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
// multiplier 1 a name's hash holds its blocks in no order, so all that are
// made of the same blocks collide: a table of them is crafted against that
// key.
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
  EXPECT_EQ(name_index(crafted, {.multiplier = 1, .salt = 0}).longest_probe(),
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
  const name_index index(names, {.multiplier = 1, .salt = 0});
  EXPECT_EQ(index.longest_probe(), 4u);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(index.find(names[i]), i);
  EXPECT_EQ(index.find(blocks("bac")), std::nullopt);
  EXPECT_EQ(index.find(blocks("CBA")), std::nullopt);
  EXPECT_EQ(index.find(blocks("ABC")), 0u);
  EXPECT_EQ(name_index(make_name_list({}), {}).longest_probe(), 0u);
  EXPECT_EQ(name_index(make_name_list({"fx"}), {}).longest_probe(), 1u);
}

TEST(ParentDirectory, CutsTheLastComponentAndKeepsARootsSeparator) {
  const struct {
    std::string_view path;
    char separator;
    std::string_view parent;
  } cases[] = {
      {"C:\\Games\\Client\\tool.exe", '\\', "C:\\Games\\Client"},
      {"D:\\tool.exe", '\\', "D:\\"},
      {"C:\\a.b\\c d\\tool.exe", '\\', "C:\\a.b\\c d"},
      {"\\\\?\\C:\\tool.exe", '\\', "\\\\?\\C:\\"},
      {"\\\\?\\C:\\Games\\tool.exe", '\\', "\\\\?\\C:\\Games"},
      {"\\\\server\\share\\tool.exe", '\\', "\\\\server\\share"},
      {"\\tool.exe", '\\', "\\"},
      {"/games/client/tool", '/', "/games/client"},
      {"/tool", '/', "/"},
      {"/a.b/c d/tool", '/', "/a.b/c d"},
      {"/a\\b/tool", '/', "/a\\b"},
      {"tool", '/', ""},
      {"C:\\", '\\', "C:\\"},
      {"ab\\tool.exe", '\\', "ab"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parent_directory(c.path, c.separator), c.parent) << c.path;
  // Past the classic 260-byte limit nothing changes.
  std::string directory = "C:";
  while (directory.size() < 600) directory += "\\" + std::string(40, 'd');
  EXPECT_EQ(parent_directory(directory + "\\tool.exe", '\\'), directory);
}

}  // namespace
}  // namespace trimwell

namespace trimwell {
namespace {

TEST(IsEntryName, OnlyANameThatReachesOneEntryByItself) {
  const struct {
    std::string_view name;
    bool posix, windows;
  } cases[] = {
      {"fx.lgo", true, true},
      {"a.eff.", true, true},
      {"trail .lgo ", true, true},
      {"\xc3\x89.lgo", true, true},
      {"VERY~KCF.txt", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"...", true, true},
      {"..\\..\\outside\\victim.lgo", true, false},
      {"a/b", false, false},
      {std::string_view("a\0b", 3), false, false},
      {"n:x.lgo", true, false},
      {"n*x", true, false},
      {"n?x", true, false},
      {"n\"x", true, false},
      {"n<x", true, false},
      {"n>x", true, false},
      {"n|x", true, false},
      {"n\x01x", true, false},
      {"n\x1fx", true, false},
      {"n\x7fx", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_entry_name(c.name, '/'), c.posix) << '"' << c.name << '"';
    EXPECT_EQ(is_entry_name(c.name, '\\'), c.windows) << '"' << c.name << '"';
  }
}

TEST(NamesEntry, OnlyTheEntryOfThatNameInThatDirectory) {
  const struct {
    std::string_view object, directory, entry;
    bool names;
  } cases[] = {
      {"\\??\\C:\\c\\fx.lgo", "\\??\\C:\\c", "fx.lgo", true},
      {"\\??\\C:\\c\\fx.lgo", "\\??\\C:\\c\\", "fx.lgo", true},
      {"\\Device\\HarddiskVolume2\\fx.lgo", "\\Device\\HarddiskVolume2\\",
       "fx.lgo", true},
      // What a link leads to lies elsewhere, or by another name.
      {"\\??\\C:\\outside\\fx.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\target.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\sub\\fx.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\cc\\fx.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\fx.lgo.x", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\FX.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\fx.lgo", "", "fx.lgo", false},
      {"", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\", "\\??\\C:\\c", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names_entry(c.object, c.directory, c.entry), c.names)
        << c.object << " " << c.directory << " " << c.entry;
}

TEST(ToVerbatimPath, TakesTheFormThatTheFileSystemReadsAsItStands) {
  const struct {
    std::string_view path, verbatim;
  } cases[] = {
      {"C:\\Games\\a.eff.", "\\\\?\\C:\\Games\\a.eff."},
      {"C:\\Games\\model\\effect\\", "\\\\?\\C:\\Games\\model\\effect\\"},
      {"D:\\\\system\\x.dll", "\\\\?\\D:\\system\\x.dll"},
      {"\\\\server\\share\\client", "\\\\?\\UNC\\server\\share\\client"},
      {"\\\\?\\C:\\Games\\\\x", "\\\\?\\C:\\Games\\x"},
      {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
      {"Z:\\tmp\\nul", "\\\\?\\Z:\\tmp\\nul"},
      {"relative\\x", "relative\\x"},
      {"ab\\c", "ab\\c"},
      {"C:\\", "\\\\?\\C:\\"},
      {"/games/client", "/games/client"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_verbatim_path(c.path), c.verbatim);
}

}  // namespace
}  // namespace trimwell
