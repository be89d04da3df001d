#include "cleanup/removal.h"

#include <algorithm>
#include <vector>

namespace trimwell {

bool names_something(const name_list& referenced_names) {
  return referenced_names.byte_count() != 0;
}

not_in_table find_not_in_table(const name_list& referenced_names,
                               const listed_files& listed, const hash_key& key,
                               letter_case_fold fold) {
  not_in_table unreferenced(listed);
  if (listed.empty() || !names_something(referenced_names)) return unreferenced;
  const name_index referenced(referenced_names, key);
  // The folds of the referenced names outside ASCII, once a listed one
  // needs them.
  std::optional<name_list> folds;
  std::optional<name_index> folded;
  const auto folded_alike = [&](std::string_view spelling) {
    if (!folds) {
      folds.emplace();
      for (const std::string_view name : referenced_names)
        if (!is_ascii(name))
          if (const std::optional<std::string_view> f = fold(name))
            folds->push_back(*f);
      folded.emplace(*folds, key);
    }
    const std::optional<std::string_view> f = fold(spelling);
    return f && folded->find(*f);
  };
  for (std::size_t position = 0; position < listed.size(); ++position) {
    const std::string_view spelling = listed.spelling(position);
    if (!referenced.find(spelling) &&
        (is_ascii(spelling) || !folded_alike(spelling)))
      unreferenced.push_back(position);
  }
  return unreferenced;
}

name_list find_unused_files(const not_in_table& unreferenced,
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

namespace {

// Tells the deletes that the host only marked: gone where one listing of
// the directory, taken after them all, no longer shows the file, or shows
// it marked for deletion and held open by another program. One listing
// for them all: under Wine a look at a name that is gone reads the whole
// folder, which a look after each delete would do for every model.
void confirm_marked(host::system& host, const std::string& model_directory,
                    const name_list& file_names,
                    std::vector<host::deletion>& results) {
  std::vector<std::string_view> marked;
  for (std::size_t position = 0; position < results.size(); ++position)
    if (results[position] == host::deletion::marked)
      marked.push_back(file_names[position]);
  std::sort(marked.begin(), marked.end());
  // Exact names: a file system may hold both "fx.lgo" and "FX.lgo".
  std::vector<std::string_view> standing;
  const host::listing listing = host.list_directory(
      model_directory, [&](std::string_view name, host::entry_kind) {
        const auto found = std::lower_bound(marked.begin(), marked.end(), name);
        if (found != marked.end() && *found == name) standing.push_back(*found);
        return true;
      });
  std::sort(standing.begin(), standing.end());
  // A listing that did not end tells nothing of the names it did not
  // reach: those are looked at one by one, at whatever cost.
  const bool whole = listing == host::listing::complete;
  std::string path;
  for (std::size_t position = 0; position < results.size(); ++position) {
    if (results[position] != host::deletion::marked) continue;
    const std::string_view name = file_names[position];
    path.assign(model_directory).append(name);
    const bool stands =
        std::binary_search(standing.begin(), standing.end(), name) ||
        (!whole && host.exists(path));
    results[position] = !stands || host.pending_deletion(path)
                            ? host::deletion::gone
                            : host::deletion::refused;
  }
}

}  // namespace

std::uint32_t remove_models(host::system& host, report& report,
                            const std::string& model_directory,
                            const name_list& file_names) {
  // Each line says what became of its file, in list order: at once where
  // the host tells at once, else once the marked deletes are confirmed.
  std::vector<host::deletion> results;
  results.reserve(file_names.size());
  std::uint32_t removed_count = 0;
  std::size_t told = 0;  // the lines written
  const auto tell = [&] {
    for (; told < results.size(); ++told) {
      const bool removed = results[told] == host::deletion::gone;
      report.model_removal(base_name(file_names[told]), removed);
      removed_count += removed;
    }
  };
  bool any_marked = false;
  try {
    std::string model_path;  // keeps its room from one attempt to the next
    for (const std::string_view name : file_names) {
      host::deletion result = host::deletion::refused;
      if (is_model(name)) {
        model_path.assign(model_directory).append(name);
        result = host.delete_file(model_path);
      }
      results.push_back(result);
      any_marked |= result == host::deletion::marked;
      if (!any_marked) tell();
    }
    if (any_marked) confirm_marked(host, model_directory, file_names, results);
  } catch (...) {
    // Memory ran out halfway: what went so far is still told, confirmed
    // once more, before the run stops.
    if (any_marked) confirm_marked(host, model_directory, file_names, results);
    tell();
    throw;
  }
  tell();
  return removed_count;
}

}  // namespace trimwell
