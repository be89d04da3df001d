// Names as the tool passes them between its phases.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/function_ref.h"

namespace trimwell {

// Names in the order they were met, repeats kept as they came. The
// names lie end to end in one buffer: a client has hundreds of thousands of
// them, and a string of its own for each would cost more than the names.
class name_list {
 public:
  name_list() = default;

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The bytes of every name together.
  std::size_t byte_count() const { return bytes_.size(); }

  std::string_view operator[](std::size_t position) const {
    const std::uint32_t begin = position == 0 ? 0 : ends_[position - 1];
    return std::string_view(bytes_.data() + begin, ends_[position] - begin);
  }

  // Memory runs out (std::bad_alloc) for a list past 4 GiB of names.
  void push_back(std::string_view name) {
    if (bytes_.size() + name.size() > UINT32_MAX) throw std::bad_alloc();
    bytes_.append(name);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  }

  // Room for the given number of names more, and of bytes more.
  void reserve(std::size_t names, std::size_t bytes) {
    ends_.reserve(ends_.size() + names);
    bytes_.reserve(bytes_.size() + bytes);
  }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view;
    using pointer = void;
    iterator() = default;
    iterator(const name_list* list, std::size_t position)
        : list_(list), position_(position) {}
    std::string_view operator*() const { return (*list_)[position_]; }
    iterator& operator++() {
      ++position_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++position_;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    const name_list* list_ = nullptr;
    std::size_t position_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  bool operator==(const name_list&) const = default;

 private:
  std::string bytes_;                // every name, back to back
  std::vector<std::uint32_t> ends_;  // where each name ends in bytes_
};

// Eight bytes as one word, the first of them in its low byte.
inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

// A list of the given names, in order.
name_list make_name_list(const std::vector<std::string_view>& names);

// The name less its extension: the bytes before the last '.', wherever it
// stands; a name without a '.' is its own base name. A view into the name.
std::string_view base_name(std::string_view name);

// ASCII letters in lower case, every other byte as it is: the game's file
// names match that way, whatever the code page.
inline constexpr std::array<unsigned char, 256> ascii_lowered_bytes = [] {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    table[byte] = static_cast<unsigned char>(
        byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
  return table;
}();

inline unsigned char lower_ascii(char c) {
  return ascii_lowered_bytes[static_cast<unsigned char>(c)];
}

// The word with its ASCII letters A to Z in lower case, every other byte as
// it is, all eight at once.
inline std::uint64_t lower_ascii_word(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  const std::uint64_t low = word & (0x7f * ones);
  // The top bit of each byte: at least 'A', more than 'Z', below 0x80.
  const std::uint64_t from_a = low + (0x80 - 'A') * ones;
  const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * ones;
  const std::uint64_t upper = from_a & ~past_z & ~word & (0x80 * ones);
  return word | upper >> 2;
}

// Equal but for the letter case of ASCII letters.
bool equal_lowered(std::string_view a, std::string_view b);

// Whether every byte is below 0x80. Eight bytes at a time: names are
// many, and mostly long.
inline bool is_ascii(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8)
    if (load_word(text.data() + at) & 0x8080808080808080) return false;
  for (; at < text.size(); ++at)
    if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
  return true;
}

// A name spelt in the game's code page, with every letter as the file
// system that opens the game's files folds it, in a form of the host's own:
// two spellings that it folds alike name one file. Nothing where the
// bytes spell nothing in that code page. Names of ASCII bytes need none:
// their letters fold from A to Z alone. The fold lasts until the next call.
using letter_case_fold =
    function_ref<std::optional<std::string_view>(std::string_view spelling)>;

// Where the file system tells names apart by their bytes alone.
inline constexpr auto bytes_only =
    [](std::string_view) -> std::optional<std::string_view> {
  return std::nullopt;
};

}  // namespace trimwell
