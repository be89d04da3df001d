// Where ".lgo" stands in bytes, in any ASCII letter case: sixteen places
// at a time, the same few steps whatever the bytes are, so that a file
// of nothing but dots costs what any other does.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/words.h"

namespace trimwell {

// Calls found with the place of the dot of each ".lgo" that lies whole in
// [begin, end), in order. Reads up to 19 bytes past end - 4: the caller's
// buffer holds them, whatever they are.
template <typename Found>
void find_model_endings(const char* begin, const char* end, Found&& found) {
  if (end - begin < 4) return;
  const char* const last = end - 4;  // the last place a dot may stand
  for (const char* block = begin; block <= last; block += 16) {
    // 0xff in each byte where ".lgo" begins; letters are made lower case
    // by their bit 0x20, which no other byte of theirs shares. Most blocks
    // hold no dot, and are passed at once.
    bytes16 starts = load_bytes16(block) == '.';
    std::array<std::uint64_t, 2> halves = halves_of(starts);
    if ((halves[0] | halves[1]) == 0) continue;
    starts &= ((load_bytes16(block + 1) | 0x20) == 'l') &
              ((load_bytes16(block + 2) | 0x20) == 'g') &
              ((load_bytes16(block + 3) | 0x20) == 'o');
    halves = halves_of(starts);
    if ((halves[0] | halves[1]) == 0) continue;
    for (std::size_t half = 0; half < 2; ++half)
      for (std::uint64_t tops = halves[half] & byte_tops; tops != 0;
           tops &= tops - 1) {
        const char* const dot = block + 8 * half + std::countr_zero(tops) / 8;
        if (dot <= last) found(dot);
      }
  }
}

}  // namespace trimwell
