#include "present/effect_models.h"

namespace trimwell {

present_models list_effect_models(host::system& host,
                                  const std::string& directory) {
  present_models present;
  host.list_directory(directory,
                      [&](std::string_view name, host::entry_kind kind) {
                        if (kind != host::entry_kind::file) return true;
                        ++present.file_count;
                        if (const auto game = host.game_name(base_name(name)))
                          append_name(present.names, *game);
                        return true;
                      });
  return present;
}

}  // namespace trimwell
