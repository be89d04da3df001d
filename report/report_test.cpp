#include "report/report.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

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
      {"\n[ok] Model removed: fx01.lgo", "?[ok] Model removed: fx01.lgo"},
      {"abcdefghij\x7f", "abcdefghij?"},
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
      // Bytes 0x80 to 0x9F that are no part of UTF-8, as a Latin-1 name
      // holds them, go too; what well-formed UTF-8 holds of them stays.
      {"\x85\x9b", "??"},
      {"abcdefg\x9bhijklmnop", "abcdefg?hijklmnop"},
      {"fx\x9b"
       "2K\xe9\x9b",
       "fx?2K\xe9?"},
      {"Zauberst\xe4"
       "be",
       "Zauberst\xe4"
       "be"},
      {"\xc0\x9b\xed\xa0\x80", "\xc0?\xed\xa0?"},
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xf4\x90\x80\x80", "\xf4???"},
      // The edges of each length: U+07C0, U+0800, U+100000 and U+10FFFF
      // stay whole; a lone 0x9F, continuation bytes that no lead begins,
      // and an overlong form do not hide their C1 bytes.
      {"\xdf\x80\xe0\xa0\x80", "\xdf\x80\xe0\xa0\x80"},
      {"\xf4\x80\x80\x80\xf4\x8f\xbf\xbf", "\xf4\x80\x80\x80\xf4\x8f\xbf\xbf"},
      {"\x9f", "?"},
      {"\xef\x80\x80", "\xef\x80\x80"},
      {"\x9b\x80\x80\x80", "????"},
      {"\xe0\x80\x80", "\xe0??"},
  };
  for (const auto& c : cases) {
    testbed::test_system host;
    report report(host);
    report.model_removal(c.name, true);
    EXPECT_EQ(host.output, "[ok] Model removed: " + std::string(c.shown) + "\n")
        << c.name;
  }
}

TEST(Report, WhereTheOutputIsNotUtf8ShowsOnlyWhatTheLocalePrints) {
  // The C locale prints ASCII alone; what a UTF-8 output keeps, it does
  // not.
  const struct {
    std::string_view name, shown;
  } cases[] = {
      {"fx01", "fx01"},
      {"fx\x1b[2K", "fx?[2K"},
      {"\xc4\x9b", "??"},
      {"fx 01\x7f~\xc4", "fx 01?~?"},
      {"Zauberst\xe4"
       "be",
       "Zauberst?be"},
  };
  for (const auto& c : cases) {
    testbed::test_system host;  // which takes the environment's locale
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    host.shows_utf8 = false;
    report report(host);
    report.model_removal(c.name, false);
    EXPECT_EQ(host.output,
              "[error] Can't remove model: " + std::string(c.shown) + "\n")
        << c.name;
    std::setlocale(LC_CTYPE, before.c_str());
  }
}

}  // namespace
}  // namespace trimwell
