#include "present/effect_models.h"

namespace trimwell {

present_models list_effect_models(host::system& host,
                                  const std::string& directory) {
  present_models present;
  std::string spelt;
  present.listing = host.list_directory(
      directory, [&](std::string_view name, host::entry_kind kind) {
        if (kind != host::entry_kind::file) return true;
        ++present.file_count;
        if (host.game_name(base_name(name), spelt))
          append_name(present.names, spelt);
        return true;
      });
  return present;
}

}  // namespace trimwell
