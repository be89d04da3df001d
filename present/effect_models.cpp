#include "present/effect_models.h"

#include "common/paths.h"

namespace trimwell {

listed_files list_effect_models(host::system& host,
                                const std::string& directory) {
  listed_files listed;
  std::string spelt;
  listed.listing = host.list_directory(
      directory, [&](std::string_view name, host::entry_kind kind) {
        if (kind != host::entry_kind::file) return true;
        ++listed.file_count;
        if (is_entry_name(name, host::path_separator) &&
            host.game_name(base_name(name), spelt)) {
          append_name(listed.names, name);
          append_name(listed.spellings, spelt);
        }
        return true;
      });
  return listed;
}

}  // namespace trimwell
