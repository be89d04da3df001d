// Names as the tool passes them between its phases.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trimwell {

// Names in the order they were met; equal names stand side by side. The
// names lie end to end in one buffer: a client has hundreds of thousands of
// them, and a string of its own for each would cost more than the names.
struct name_list {
  // Declared so that name_list{"a"} does not compile as bytes "a" with no
  // name in it; make_name_list is the way to spell a list.
  name_list() = default;
  std::string bytes;              // every name, back to back
  std::vector<std::size_t> ends;  // where each name ends in bytes
  bool operator==(const name_list&) const = default;
};

void append_name(name_list& names, std::string_view name);
std::size_t name_count(const name_list& names);
std::string_view name_at(const name_list& names, std::size_t position);

// A list of the given names, in order.
name_list make_name_list(const std::vector<std::string_view>& names);

// The name less its extension: the bytes before the last '.', wherever it
// stands; a name without a '.' is its own base name. A view into the name.
std::string_view base_name(std::string_view name);

// ASCII letters in lower case, every other byte as it is: the game's file
// names match that way, whatever the code page.
inline constexpr std::array<unsigned char, 256> folded_bytes = [] {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    table[byte] = static_cast<unsigned char>(
        byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
  return table;
}();

inline unsigned char fold(char c) {
  return folded_bytes[static_cast<unsigned char>(c)];
}

// Equal but for the letter case of ASCII letters.
bool equal_folded(std::string_view a, std::string_view b);

}  // namespace trimwell
