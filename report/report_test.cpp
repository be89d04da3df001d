#include "report/report.h"

#include <gtest/gtest.h>

#include "testing/test_system.h"

namespace trimwell {
namespace {

TEST(Report, ShowsEveryControlCharacterOfANameAsOneQuestionMark) {
  const struct {
    std::string_view name, shown;
  } cases[] = {
      {"fx01", "fx01"},
      {"model_name_of_some_length", "model_name_of_some_length"},
      {"abcdefgh\x7fijklmnop", "abcdefgh?ijklmnop"},
      {"abcdefghijklmnop\x1b", "abcdefghijklmnop?"},
      {"abcdefghijklm\xc2\x9bn", "abcdefghijklm?n"},
      {"fx\n[ok] forged", "fx?[ok] forged"},
      {"a\rb\x1b[2K\x7f", "a?b?[2K?"},
      {std::string_view("a\0b", 3), "a?b"},
      // C1 controls in UTF-8: U+0080, U+008D, U+009B (CSI), U+009F.
      {"\xc2\x80x\xc2\x8dy\xc2\x9b"
       "2K\xc2\x9f",
       "?x?y?2K?"},
      // Letters around them stay as they are: U+00A0, U+00C9, U+0100.
      {"\xc2\xa0\xc3\x89\xc4\x80", "\xc2\xa0\xc3\x89\xc4\x80"},
      {"\xc2", "\xc2"},
      // A name whose last byte starts a C1 control that lies past its end.
      {std::string_view("ab\xc2\x85", 3), "ab\xc2"},
      {"\xc2\xc2\x85", "\xc2?"},
      {"\x85\x9b", "\x85\x9b"},
  };
  for (const auto& c : cases) {
    testbed::test_system host;
    report report(host);
    report.model_removal(c.name, true);
    EXPECT_EQ(host.output, "[ok] Model removed: " + std::string(c.shown) + "\n")
        << c.name;
  }
}

}  // namespace
}  // namespace trimwell
