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

}  // namespace trimwell
