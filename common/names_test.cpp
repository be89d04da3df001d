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

}  // namespace
}  // namespace trimwell
