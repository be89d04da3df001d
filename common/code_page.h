// How the game's narrow file calls take a name's bytes apart into
// characters: one byte each in a single-byte code page, a lead byte with
// the byte after it in a double-byte one, or as UTF-8. Where a character
// begins decides which characters the bytes after it are, so that a name
// in an effect file reads differently from each byte it may begin at.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace trimwell {

struct code_page {
  enum class kind : unsigned char { single_byte, double_byte, utf8 };

  kind shape = kind::single_byte;
  // In a double-byte code page, the bytes that begin a pair.
  std::array<bool, 256> lead_bytes{};
};

namespace detail {

// The length of the UTF-8 character at the start, or of the bytes there
// that begin one and break off: well formed as Unicode's table 3-7 has it.
inline std::size_t utf8_length(std::string_view bytes) {
  const auto byte = [&](std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
  };
  const unsigned char first = byte(0);
  if (first < 0x80) return 1;
  // The bytes that follow, and the range the first of them must lie in.
  std::size_t follow;
  unsigned char low = 0x80, high = 0xbf;
  if (first >= 0xc2 && first <= 0xdf) {
    follow = 1;
  } else if (first >= 0xe0 && first <= 0xef) {
    follow = 2;
    if (first == 0xe0) low = 0xa0;
    if (first == 0xed) high = 0x9f;
  } else if (first >= 0xf0 && first <= 0xf4) {
    follow = 3;
    if (first == 0xf0) low = 0x90;
    if (first == 0xf4) high = 0x8f;
  } else {
    return 1;
  }
  std::size_t length = 1;
  for (; length <= follow && length < bytes.size(); ++length) {
    const unsigned char next = byte(length);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xbf;
  }
  return length;
}

}  // namespace detail

// The length of the character that the bytes begin with, as the code page
// takes them from their first byte: 1 to 4, and no more than the bytes.
// A lead byte takes the byte after it, whatever that is but a zero, as
// the conversion of the game's calls does; UTF-8 that is not well formed
// takes as many bytes as begin a well-formed character, at least one,
// each such run becoming one replacement character.
inline std::size_t character_length(const code_page& page,
                                    std::string_view bytes) {
  switch (page.shape) {
    case code_page::kind::single_byte:
      return 1;
    case code_page::kind::double_byte:
      return bytes.size() >= 2 && bytes[1] != '\0' &&
                     page.lead_bytes[static_cast<unsigned char>(bytes[0])]
                 ? 2
                 : 1;
    case code_page::kind::utf8:
      return detail::utf8_length(bytes);
  }
  return 1;
}

// The same as Wine's conversion takes them: in UTF-8 a lead byte and a
// continuation byte after it that no well-formed character has there (E0
// 80-9F, ED A0-BF, F0 80-8F, F4 90-BF) become one replacement character,
// where character_length makes two.
inline std::size_t wine_character_length(const code_page& page,
                                         std::string_view bytes) {
  if (page.shape == code_page::kind::utf8 && bytes.size() >= 2) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto next = static_cast<unsigned char>(bytes[1]);
    // Wine takes the continuation byte before it looks at its range.
    if (next >= 0x80 && next <= 0xbf &&
        ((first == 0xe0 && next <= 0x9f) || (first == 0xed && next >= 0xa0) ||
         (first == 0xf0 && next <= 0x8f) || (first == 0xf4 && next >= 0x90)))
      return 2;
  }
  return character_length(page, bytes);
}

// Whether a character of the length begins the bytes by either rule: a
// game under Wine or on Windows opens a name by one or the other, and a
// model that either could open is kept.
inline bool begins_character(const code_page& page, std::string_view bytes,
                             std::size_t length) {
  return character_length(page, bytes) == length ||
         wine_character_length(page, bytes) == length;
}

}  // namespace trimwell
