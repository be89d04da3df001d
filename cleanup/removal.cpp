#include "cleanup/removal.h"

namespace trimwell {

bool names_something(const name_list& referenced_names) {
  return referenced_names.byte_count() != 0;
}

unreferenced_files find_unreferenced_files(const name_list& referenced_names,
                                           const listed_files& listed,
                                           const hash_key& key) {
  unreferenced_files unreferenced(listed);
  if (listed.empty()) return unreferenced;
  const name_index referenced(referenced_names, key);
  for (std::size_t position = 0; position < listed.size(); ++position)
    if (!referenced.find(listed.spelling(position)))
      unreferenced.push_back(position);
  return unreferenced;
}

name_list find_unnamed_files(const unreferenced_files& unreferenced,
                             const model_reference_search& search) {
  name_list unnamed;
  for (std::size_t position = 0; position < unreferenced.size(); ++position)
    if (!search.named(position)) unnamed.push_back(unreferenced.name(position));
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
  for (const std::string_view name : file_names) {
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
