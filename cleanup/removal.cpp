#include "cleanup/removal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "common/console.h"
#include "host/host.h"
#include "references/effect_files.h"

namespace trimwell {

namespace {

// The referenced names, indexed once: a scan of the whole table for each
// model would grow with the product of the two lists. Open addressing over
// the names' positions keeps it to a few bytes a name, with no allocation
// per name; at most half of the slots are taken.
struct name_index {
  const name_list* names;
  // A name's position + 1, or 0 when free, in the low 32 bits (enough: a
  // table under 4 GiB holds fewer than 54 million records); in the high
  // ones, bits of its hash, so that a probe seldom reads a name that is
  // not the one sought.
  std::vector<std::uint64_t> slots;
};

std::uint64_t tag_of(std::size_t hash) {
  return static_cast<std::uint64_t>(hash) >> 32 << 32;
}

// The slot that holds the name of that hash, or the free slot where it
// would go.
std::size_t find_slot(const name_index& index, std::string_view name,
                      std::size_t hash) {
  const std::size_t mask = index.slots.size() - 1;
  const std::uint64_t tag = tag_of(hash);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = index.slots[slot];
    if (held == 0) return slot;
    if ((held & ~std::uint64_t{0xffffffff}) == tag &&
        name_at(*index.names, (held & 0xffffffff) - 1) == name)
      return slot;
  }
}

name_index index_names(const name_list& names) {
  std::size_t slot_count = 8;
  while (slot_count < 2 * name_count(names)) slot_count *= 2;
  name_index index{&names, std::vector<std::uint64_t>(slot_count, 0)};
  for (std::size_t position = 0; position < name_count(names); ++position) {
    const std::string_view name = name_at(names, position);
    const std::size_t hash = std::hash<std::string_view>{}(name);
    std::uint64_t& slot = index.slots[find_slot(index, name, hash)];
    if (slot == 0) slot = tag_of(hash) | (position + 1);
  }
  return index;
}

bool holds(const name_index& index, std::string_view name) {
  return index.slots[find_slot(index, name,
                               std::hash<std::string_view>{}(name))] != 0;
}

}  // namespace

std::vector<std::string_view> find_unreferenced_models(
    const name_list& referenced_names, const name_list& present_names) {
  std::vector<std::string_view> unreferenced;
  if (name_count(present_names) == 0) return unreferenced;
  const name_index referenced = index_names(referenced_names);
  for (std::size_t position = 0; position < name_count(present_names);
       ++position) {
    const std::string_view name = name_at(present_names, position);
    if (!holds(referenced, name)) unreferenced.push_back(name);
  }
  return unreferenced;
}

std::uint32_t remove_unreferenced_models(const std::string& client_root,
                                         const name_list& referenced_names,
                                         const name_list& present_names) {
  const std::vector<std::string_view> unreferenced =
      find_unreferenced_models(referenced_names, present_names);
  if (unreferenced.empty()) return 0;
  // The table alone is not enough: effect files name most models.
  const std::optional<std::vector<bool>> in_use = find_models_in_use(
      game_path(client_root, effect_directory_path), unreferenced);
  if (!in_use) return 0;

  const std::string directory =
      game_path(client_root, effect_model_directory_path);
  // Formed anew for each attempt, in buffers that keep their room, so that
  // the loop costs little beside its deletes and writes.
  std::string model_path, line;
  std::uint32_t removed_count = 0;
  for (std::size_t i = 0; i < unreferenced.size(); ++i) {
    if ((*in_use)[i]) continue;
    const std::string_view name = unreferenced[i];
    model_path.assign(directory).append(name).append(".lgo");
    if (host::delete_file(model_path)) {
      line.assign("[ok] Model removed: ").append(name);
      ++removed_count;
    } else {
      line.assign("[error] Can't remove model: ").append(name);
    }
    write_line(line);
  }
  return removed_count;
}

}  // namespace trimwell
