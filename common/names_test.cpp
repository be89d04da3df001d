#include "common/names.h"

#include <gtest/gtest.h>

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
  ASSERT_EQ(name_count(list), names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(name_at(list, i), names[i]) << i;
  EXPECT_EQ(name_count(name_list{}), 0u);
}

TEST(NameIndex, FindsTheFirstEqualNameWithAsciiLetterCaseAside) {
  const name_list names = make_name_list(
      {"Fx01", "fx01", "", "\xc9t\xe9", "fx0", std::string_view("a\0b", 3)});
  const name_index index(names);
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
