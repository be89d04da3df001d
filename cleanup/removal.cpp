#include "cleanup/removal.h"

#include <unordered_set>

#include "client/client.h"
#include "common/console.h"
#include "host/host.h"

namespace trimwell {

std::vector<std::string_view> find_unreferenced_models(
    const name_list& referenced_names, const name_list& present_names) {
  std::vector<std::string_view> unreferenced;
  if (present_names.empty()) return unreferenced;
  // One set, built once: a scan of the whole table per model would grow
  // with the product of the two lists.
  const std::unordered_set<std::string_view> referenced(
      referenced_names.begin(), referenced_names.end());
  for (const std::string& name : present_names)
    if (!referenced.contains(name)) unreferenced.push_back(name);
  return unreferenced;
}

std::uint32_t remove_unreferenced_models(const std::string& client_root,
                                         const name_list& referenced_names,
                                         const name_list& present_names) {
  const std::string directory =
      game_path(client_root, effect_model_directory_path);
  // Formed anew for each attempt, in buffers that keep their room, so that
  // the loop costs little beside its deletes and writes.
  std::string model_path, line;
  std::uint32_t removed_count = 0;
  for (const std::string_view name :
       find_unreferenced_models(referenced_names, present_names)) {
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
