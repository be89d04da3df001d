#include "common/names.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace trimwell
