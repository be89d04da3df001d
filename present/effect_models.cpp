#include "present/effect_models.h"

#include "common/paths.h"

namespace trimwell {

effect_model_listing list_effect_models(host::system& host,
                                        const std::string& directory) {
  effect_model_listing listing;
  listing.directory = host.open_directory(directory).held;
  if (!listing.directory) return listing;
  // A listing that breaks off ends as one that ends: only what it listed
  // may go.
  static_cast<void>(
      listing.directory->list([&](const host::directory_entry& entry) {
        const std::string_view name = entry.name;
        if (entry.kind != host::entry_kind::file) return true;
        ++listing.file_count;
        if (!is_entry_name(name, host::native_style)) return true;
        if (const auto spelling = host.to_game_spelling(base_name(name)))
          listing.files.push_back(name, *spelling);
        return true;
      }));
  return listing;
}

}  // namespace trimwell
