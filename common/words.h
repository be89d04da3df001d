// Bytes eight at a time as one word, or sixteen at once: how names are
// lowered, compared, hashed and searched with no call into the C library
// for each, since a client has hundreds of thousands of them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace trimwell {

// Eight bytes as one word, the first of them in its low byte.
inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

// Sixteen bytes at once, as the vector steps of SSE2 or NEON take them.
using bytes16 = unsigned char __attribute__((vector_size(16)));

inline bytes16 load_bytes16(const char* at) {
  bytes16 bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// The two halves of sixteen bytes, each as a word, the first byte of each
// in its low byte.
inline std::array<std::uint64_t, 2> halves_of(bytes16 bytes) {
  std::array<std::uint64_t, 2> halves;
  std::memcpy(halves.data(), &bytes, sizeof halves);
  if constexpr (std::endian::native == std::endian::big)
    for (std::uint64_t& half : halves) half = __builtin_bswap64(half);
  return halves;
}

// Each byte of a word the same.
inline constexpr std::uint64_t byte_ones = 0x0101010101010101;
constexpr std::uint64_t every_byte(unsigned char byte) {
  return byte * byte_ones;
}
// The top bit of every byte.
inline constexpr std::uint64_t byte_tops = every_byte(0x80);

// The top bit of a word's zero bytes, set where the lowest of them stands
// and maybe above it too: enough to tell whether there is one.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  return (word - byte_ones) & ~word & byte_tops;
}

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
  const std::uint64_t low = word & ~byte_tops;
  // The top bit of each byte: at least 'A', more than 'Z', below 0x80.
  const std::uint64_t from_a = low + every_byte(0x80 - 'A');
  const std::uint64_t past_z = low + every_byte(0x80 - 'Z' - 1);
  const std::uint64_t upper = from_a & ~past_z & ~word & byte_tops;
  return word | upper >> 2;
}

// The sixteen bytes with ASCII's letters A to Z in lower case, as
// lower_ascii_word lowers eight.
inline bytes16 lower_ascii_bytes16(bytes16 bytes) {
  const bytes16 upper = (bytes >= 'A') & (bytes <= 'Z');
  return bytes | (upper & 0x20);
}

// Whether every byte is below 0x80. Eight bytes at a time: names are
// many, and mostly long.
inline bool is_ascii(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8)
    if (load_word(text.data() + at) & byte_tops) return false;
  for (; at < text.size(); ++at)
    if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
  return true;
}

}  // namespace trimwell
