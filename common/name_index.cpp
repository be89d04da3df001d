#include "common/name_index.h"

#include <algorithm>

namespace trimwell {

namespace {

std::uint64_t mix(std::uint64_t hash, std::size_t length, const hash_key& key) {
  std::uint64_t mixed = hash ^ key.salt ^ (length * 0x9e3779b97f4a7c15);
  mixed = (mixed ^ (mixed >> 31)) * 0xbf58476d1ce4e5b9;
  return mixed ^ (mixed >> 29);
}

constexpr std::uint64_t position_bits = 0xffffffff;

}  // namespace

std::uint64_t hash_folded(std::string_view name, const hash_key& key) {
  folded_hash hash(key);
  for (std::size_t i = name.size(); i-- > 0;) hash.prepend(name[i]);
  return hash.value;
}

name_index::name_index(const name_list& names, const hash_key& key,
                       std::vector<std::uint32_t>* first_positions)
    : names_(&names), key_(key) {
  std::size_t slot_count = 8;
  while (slot_count < 2 * names.size()) slot_count *= 2;
  slots_.assign(slot_count, 0);
  if (first_positions) first_positions->resize(names.size());
  for (std::size_t position = 0; position < names.size(); ++position) {
    const std::string_view name = names[position];
    const std::uint64_t hash = hash_folded(name, key_);
    std::uint64_t& slot = slots_[slot_of(name, hash)];
    if (slot == 0)
      slot = (mix(hash, name.size(), key_) & ~position_bits) | (position + 1);
    if (first_positions)
      (*first_positions)[position] =
          static_cast<std::uint32_t>((slot & position_bits) - 1);
  }
}

std::size_t name_index::slot_of(std::string_view name,
                                std::uint64_t hash) const {
  const std::uint64_t mixed = mix(hash, name.size(), key_);
  const std::uint64_t tag = mixed & ~position_bits;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = mixed & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) return slot;
    if ((held & ~position_bits) == tag &&
        equal_folded((*names_)[(held & position_bits) - 1], name))
      return slot;
  }
}

std::size_t name_index::longest_probe() const {
  std::size_t longest = 0;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) continue;
    const std::string_view name = (*names_)[(held & position_bits) - 1];
    const std::size_t home =
        mix(hash_folded(name, key_), name.size(), key_) & mask;
    longest = std::max(longest, ((slot - home) & mask) + 1);
  }
  return longest;
}

std::optional<std::size_t> name_index::find(std::string_view name,
                                            std::uint64_t hash) const {
  const std::uint64_t held = slots_[slot_of(name, hash)];
  if (held == 0) return std::nullopt;
  return (held & position_bits) - 1;
}

}  // namespace trimwell
