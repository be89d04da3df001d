#include "driver/run.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "cleanup/removal.h"
#include "client/client.h"
#include "common/console.h"
#include "common/names.h"
#include "host/host.h"
#include "references/effect_models.h"
#include "references/scene_effect_table.h"

namespace trimwell {

void print_banner() {
  write_line("Trimwell by Quarnby from Harrowmere");
  write_line("Version 1.0 (05.05.2018)");
  write_line("");
}

int run() {
  name_list referenced_names;
  name_list present_names;
  const std::optional<std::string> found_root = find_client_root();

  print_banner();
  // A tool that cannot tell where it stands cannot tell a client either.
  if (!found_root || !check_client(*found_root)) {
    write_line(
        "[error] Please place the program in the root directory of the game "
        "client!");
    write_line("");
    host::pause();
    return 0;
  }
  const std::string& client_root = *found_root;

  // The one guarded region: a table that cannot be read is reported and the
  // run goes on.
  bool table_read = false;
  try {
    read_scene_effect_table(game_path(client_root, scene_effect_table_path),
                            referenced_names);
    table_read = true;
  } catch (const std::runtime_error& error) {
    write_line(std::string("[error] ") + error.what());
  } catch (...) {
    write_line("[error] Unknown error!");
  }

  list_effect_models(game_path(client_root, effect_model_directory_path),
                     present_names);

  // Without a whole table that names something, every model would look
  // unused: a damaged or emptied table must never wipe the client's models.
  std::uint32_t removed_count = 0;
  if (table_read && name_count(referenced_names) != 0)
    removed_count = remove_unreferenced_models(client_root, referenced_names,
                                               present_names);

  write_line(std::to_string(removed_count) + " files removed!");
  host::pause();
  return 0;
}

}  // namespace trimwell
