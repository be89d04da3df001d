#include "cleanup/removal.h"

namespace trimwell {

bool names_something(const name_list& referenced_names) {
  return !referenced_names.bytes.empty();
}

listed_files find_unreferenced_files(const name_list& referenced_names,
                                     const listed_files& listed,
                                     const hash_key& key) {
  listed_files unreferenced;
  if (name_count(listed.names) == 0) return unreferenced;
  const name_index referenced(referenced_names, key);
  for (std::size_t position = 0; position < name_count(listed.names);
       ++position) {
    const std::string_view spelling = name_at(listed.spellings, position);
    if (referenced.find(spelling)) continue;
    append_name(unreferenced.names, name_at(listed.names, position));
    append_name(unreferenced.spellings, spelling);
  }
  return unreferenced;
}

name_list find_unnamed_files(const listed_files& unreferenced,
                             const model_reference_search& search) {
  name_list unnamed;
  for (std::size_t position = 0; position < name_count(unreferenced.names);
       ++position)
    if (!search.named(position))
      append_name(unnamed, name_at(unreferenced.names, position));
  return unnamed;
}

bool is_model(std::string_view file_name) {
  return file_name.size() >= 4 &&
         equal_folded(file_name.substr(file_name.size() - 4), ".lgo");
}

std::uint32_t remove_models(host::system& host, report& report,
                            const std::string& model_directory,
                            const name_list& file_names) {
  std::uint32_t removed_count = 0;
  std::string model_path;  // keeps its room from one attempt to the next
  for (std::size_t i = 0; i < name_count(file_names); ++i) {
    const std::string_view name = name_at(file_names, i);
    bool removed = false;
    if (is_model(name)) {
      model_path.assign(model_directory).append(name);
      removed = host.delete_file(model_path);
    }
    report.model_removal(base_name(name), removed);
    removed_count += removed;
  }
  return removed_count;
}

}  // namespace trimwell
