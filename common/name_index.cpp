#include "common/name_index.h"

#include <algorithm>
#include <bit>
#include <new>

namespace trimwell {

name_index::name_index(name_source names, const hash_key& key)
    : names_(names), key_(key) {
  // A position fits beside a tag of 2 bits at least: past that, memory
  // would have run out long before.
  if (names.size() >= std::size_t{1} << 29) throw std::bad_alloc();
  range_ = slot_range::for_entries(names.size());
  slots_.assign(range_.size(), 0);
  position_bits_ = static_cast<unsigned>(std::bit_width(names.size()));
  // Each name's hash a few names ahead, and its slot fetched meanwhile:
  // most names take a free slot, at random in a table larger than a cache.
  constexpr std::size_t ahead = 8;
  hashes_.resize(names.size());
  const auto hash_ahead = [&](std::size_t position) {
    if (position < names.size())
      hashes_[position] = hash_and_fetch(names[position]);
  };
  for (std::size_t position = 0; position < ahead; ++position)
    hash_ahead(position);
  for (std::size_t position = 0; position < names.size(); ++position) {
    hash_ahead(position + ahead);
    const std::uint64_t hash = hashes_[position];
    std::uint32_t& slot = slots_[slot_of(names[position], hash)];
    if (is_free(slot))
      slot = tag_of(hash) | static_cast<std::uint32_t>(position + 1);
  }
}

std::size_t name_index::slot_of(std::string_view name,
                                std::uint64_t hash) const {
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t slot = range_.home(hash);; slot = range_.next(slot)) {
    const std::uint32_t held = slots_[slot];
    if (is_free(held)) return slot;
    const std::size_t position = position_in(held);
    if ((held & ~position_mask()) == tag && hashes_[position] == hash &&
        equal_lowered(names_[position], name))
      return slot;
  }
}

bool name_index::holds_hash(std::uint64_t hash) const {
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t slot = range_.home(hash);; slot = range_.next(slot)) {
    const std::uint32_t held = slots_[slot];
    if (is_free(held)) return false;
    if ((held & ~position_mask()) == tag && hashes_[position_in(held)] == hash)
      return true;
  }
}

std::size_t name_index::longest_probe() const {
  std::size_t longest = 0;
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    const std::uint32_t held = slots_[slot];
    if (is_free(held)) continue;
    const std::size_t home = range_.home(hashes_[position_in(held)]);
    longest = std::max(longest, range_.distance(home, slot) + 1);
  }
  return longest;
}

std::optional<std::size_t> name_index::find(std::string_view name,
                                            std::uint64_t hash) const {
  const std::uint32_t held = slots_[slot_of(name, hash)];
  if (is_free(held)) return std::nullopt;
  return position_in(held);
}

}  // namespace trimwell
