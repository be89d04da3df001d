#include "cleanup/removal.h"

#include "common/name_index.h"

namespace trimwell {

bool names_something(const name_list& referenced_names) {
  return !referenced_names.bytes.empty();
}

name_list find_unreferenced_models(const name_list& referenced_names,
                                   const name_list& present_names) {
  name_list unreferenced;
  if (name_count(present_names) == 0) return unreferenced;
  const name_index referenced(referenced_names);
  for (std::size_t position = 0; position < name_count(present_names);
       ++position) {
    const std::string_view name = name_at(present_names, position);
    if (!referenced.find(name)) append_name(unreferenced, name);
  }
  return unreferenced;
}

std::uint32_t remove_models(host::system& host, report& report,
                            const std::string& model_directory,
                            const name_list& unreferenced_names,
                            const model_reference_search& search) {
  std::uint32_t removed_count = 0;
  // Both keep their room from one attempt to the next.
  std::string name, model_path;
  for (std::size_t i = 0; i < name_count(unreferenced_names); ++i) {
    if (search.named(i)) continue;
    host.file_name(name_at(unreferenced_names, i), name);
    model_path.assign(model_directory).append(name).append(".lgo");
    const bool removed = host.delete_file(model_path);
    report.model_removal(name, removed);
    removed_count += removed;
  }
  return removed_count;
}

}  // namespace trimwell
