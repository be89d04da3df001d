/*
 * Checks how many bytes the first character of a byte string takes under each kind of code page.
 * One table runs through character_length for all three kinds; a second runs through
 * wine_character_length in UTF-8, and two last checks show that the other kinds keep their one
 * rule there.
 */
#include "common/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace trimwell {
namespace {

TEST(CharacterLength, AsEachKindOfCodePageTakesTheBytesApart) {
  code_page single;
  code_page double_byte{.shape = code_page::kind::double_byte,
                        .lead_bytes = {}};
  // The range stops at 9F, so 9F still takes the byte after it, while A0, just past it, stands
  // alone.
  for (int byte = 0x81; byte <= 0x9f; ++byte)
    double_byte.lead_bytes[byte] = true;
  const code_page utf8{.shape = code_page::kind::utf8, .lead_bytes = {}};
  const struct {
    const char* what;
    const code_page& page;
    // A string made from a bare literal ends at its first zero byte, so the case with a zero gives
    // its size, 2, as well.
    std::string bytes;
    // For F0 90 41 80 the length is 2: 90 lies in the range 90 to BF that F0 asks for, then 41 is
    // below 80 and ends the run.
    std::size_t length;
  } cases[] = {
      {"any byte alone, single-byte", single, "\x81\x40", 1},
      {"a lead byte and any other", double_byte, "\x81\x40", 2},
      {"a lead byte and an ASCII one", double_byte, "\x9f.", 2},
      {"a lead byte at the end", double_byte, "\x81", 1},
      {"a lead byte before a zero", double_byte, std::string("\x81\0", 2), 1},
      {"no lead byte", double_byte, "\xa0\x40", 1},
      {"ASCII", utf8, "a\x80", 1},
      {"two bytes", utf8, "\xc2\x80", 2},
      {"the lowest lead of two", utf8, "\xc1\x80", 1},
      {"the highest lead of two", utf8, "\xdf\xbf", 2},
      {"three bytes", utf8, "\xe0\xa0\x80", 3},
      {"E0 before A0 only", utf8, "\xe0\x9f\x80", 1},
      {"ED below A0 only", utf8, "\xed\x9f\xbf", 3},
      {"no surrogate", utf8, "\xed\xa0\x80", 1},
      {"four bytes", utf8, "\xf0\x90\x80\x80", 4},
      {"F0 before 90 only", utf8, "\xf0\x8f\x80\x80", 1},
      {"F4 below 90 only", utf8, "\xf4\x8f\xbf\xbf", 4},
      {"nothing past U+10FFFF", utf8, "\xf4\x90\x80\x80", 1},
      {"no lead past F4", utf8, "\xf5\x80\x80\x80", 1},
      {"a continuation byte alone", utf8, "\x80\x80", 1},
      {"broken off after its lead", utf8, "\xe2.", 1},
      {"broken off after two", utf8, "\xe2\x82.", 2},
      {"broken off at the end", utf8, "\xf0\x90\x80", 3},
      {"a later byte out of range", utf8, "\xf0\x90\x41\x80", 2},
      {"a continuation past BF", utf8, "\xc2\xc0", 1},
      {"a later one past BF", utf8, "\xe1\x80\xc0", 2},
      {"the highest lead of three", utf8, "\xef\xbf\xbf", 3},
      {"no byte past two", utf8, "\xc2\x80\x80", 2},
      {"no byte past three", utf8, "\xe0\xa0\x80\x80", 3},
      {"no byte past four", utf8, "\xf0\x90\x80\x80\x80", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(character_length(c.page, c.bytes), c.length);
  }
}

// For E0 9F 80 character_length stops before 9F and gives 1; Wine's rule gives 2, leaving 80 to
// the next character.
TEST(CharacterLength, WineTakesALeadAndTheContinuationAfterItAsOne) {
  const code_page utf8{.shape = code_page::kind::utf8, .lead_bytes = {}};
  const struct {
    // The dot is no hex digit, so it ends the escape before it, and as ASCII it continues no
    // character.
    std::string bytes;
    std::size_t length;
  } cases[] = {
      {"\xe0\x80.", 2},
      {"\xe0\x9f\x80", 2},
      {"\xed\xa0\x80", 2},
      {"\xed\xbf.", 2},
      {"\xf0\x80\x80\x80", 2},
      {"\xf0\x8f.", 2},
      {"\xf4\x90\x80\x80", 2},
      {"\xf4\xbf.", 2},
      // Where the rules agree.
      {"\xe0\xa0\x80", 3},
      {"\xed\x9f\xbf", 3},
      {"\xf0\x90\x80\x80", 4},
      {"\xf4\x8f\xbf\xbf", 4},
      {"\xe0.", 1},
      {"\xe0\xc0", 1},
      // Past the continuation bytes, after a lead whose high ones Wine
      // takes: two characters still.
      {"\xed\xc0.", 1},
      {"\xf4\xc0\x80\x80", 1},
      {"\xc0\x80", 1},
      {"\xf5\x80", 1},
      {"\x80\x80", 1},
      {"\xe0", 1},
  };
  for (const auto& c : cases) {
    // These cases have no description, so the bytes themselves, printed with escapes, tell which
    // one failed.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(wine_character_length(utf8, c.bytes), c.length);
  }
  // Other code pages have one rule.
  code_page double_byte{.shape = code_page::kind::double_byte,
                        .lead_bytes = {}};
  double_byte.lead_bytes[0xe0] = true;
  EXPECT_EQ(wine_character_length(double_byte, "\xe0\x80"), 2);
  // A default code_page is single-byte: the pair that makes 2 in UTF-8 by Wine's rule gives 1
  // here.
  EXPECT_EQ(wine_character_length(code_page{}, "\xe0\x80"), 1);
}

}  // namespace
}  // namespace trimwell
