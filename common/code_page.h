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

// The length of the character that the bytes begin with, as the code page
// takes them from their first byte: 1 to 4, and no more than the bytes.
// A lead byte takes the byte after it, whatever that is but a zero, as
// the conversion of the game's calls does; UTF-8 that is not well formed
// takes as many bytes as begin a well-formed character, at least one,
// each such run becoming one replacement character.
std::size_t character_length(const code_page& page, std::string_view bytes);

// The same as Wine's conversion takes them: in UTF-8 a lead byte and a
// continuation byte after it that no well-formed character has there (E0
// 80-9F, ED A0-BF, F0 80-8F, F4 90-BF) become one replacement character,
// where character_length makes two.
std::size_t wine_character_length(const code_page& page,
                                  std::string_view bytes);

// Whether a character of the length begins the bytes by either rule: a
// game under Wine or on Windows opens a name by one or the other, and a
// model that either could open is kept.
inline bool begins_character(const code_page& page, std::string_view bytes,
                             std::size_t length) {
  return character_length(page, bytes) == length ||
         wine_character_length(page, bytes) == length;
}

}  // namespace trimwell
