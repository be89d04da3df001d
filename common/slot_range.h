// Where an entry of a table of open addressing goes (open_table.h): the
// one probe that every such table takes. A table has as many slots as its
// count needs, twice its entries rounded up to sixteen, no power of two: a
// count just past one doubles no table, let alone every table at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace trimwell {

class slot_range {
 public:
  constexpr slot_range() = default;

  // Half of the slots taken at most by so many entries.
  static constexpr slot_range for_entries(std::size_t entries) {
    return slot_range(std::max<std::size_t>(16, (2 * entries + 15) / 16 * 16));
  }

  constexpr std::size_t size() const { return size_; }

  // The home slot of a hash, by its top 32 bits: their share of the slots,
  // a product and a shift where a power of two would take a mask. The low
  // 32 bits are left for a tag that tells entries of one home apart.
  constexpr std::size_t home(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash >> 32) * std::uint64_t{size_} >> 32);
  }

  // The slot after the given one, round the table's end.
  constexpr std::size_t next(std::size_t slot) const {
    return slot + 1 == size_ ? 0 : slot + 1;
  }

  // How far past its home a slot lies, round the end.
  constexpr std::size_t distance(std::size_t home, std::size_t slot) const {
    return slot >= home ? slot - home : slot + size_ - home;
  }

 private:
  explicit constexpr slot_range(std::size_t size) : size_(size) {}
  std::size_t size_ = 16;
};

}  // namespace trimwell
