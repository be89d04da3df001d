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
  slots_ = open_table<slot>(names.size());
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
    slot& held = slots_[slot_of(names[position], hash)];
    if (held.free())
      held.bits = tag_of(hash) | static_cast<std::uint32_t>(position + 1);
  }
}

std::size_t name_index::slot_of(std::string_view name,
                                std::uint64_t hash) const {
  return slots_.find(hash, [&](slot held) {
    return holds(held, hash) && equal_lowered(names_[position_in(held)], name);
  });
}

bool name_index::holds_hash(std::uint64_t hash) const {
  return !slots_[slots_.find(hash, [&](slot held) {
            return holds(held, hash);
          })].free();
}

std::size_t name_index::longest_probe() const {
  std::size_t longest = 0;
  for (std::size_t at = 0; at < slots_.size(); ++at)
    if (!slots_[at].free())
      longest = std::max(
          longest, slots_.probe_length(hashes_[position_in(slots_[at])], at));
  return longest;
}

std::optional<std::size_t> name_index::find(std::string_view name,
                                            std::uint64_t hash) const {
  const slot held = slots_[slot_of(name, hash)];
  if (held.free()) return std::nullopt;
  return position_in(held);
}

}  // namespace trimwell
