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
  std::uint32_t removed_count = 0;
  for (const std::string_view name :
       find_unreferenced_models(referenced_names, present_names)) {
    std::string model_path = directory;
    model_path.append(name).append(".lgo");
    if (host::delete_file(model_path)) {
      write_line("[ok] Model removed: " + std::string(name));
      ++removed_count;
    } else {
      write_line("[error] Can't remove model: " + std::string(name));
    }
  }
  return removed_count;
}

}  // namespace trimwell
