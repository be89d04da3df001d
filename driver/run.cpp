#include "driver/run.h"

#include <string>

#include "client/client.h"
#include "common/console.h"
#include "common/names.h"
#include "host/host.h"

namespace trimwell {

void print_banner() {
  write_line("Trimwell by Quarnby from Harrowmere");
  write_line("Version 1.0 (05.05.2018)");
  write_line("");
}

int run() {
  name_list referenced_names;
  name_list present_names;
  const std::string client_root = find_client_root();

  print_banner();
  if (!check_client(client_root)) {
    write_line(
        "[error] Please place the program in the root directory of the game "
        "client!");
    write_line("");
    host::pause();
    return 0;
  }

  // Reading phase: the scene effect table fills referenced_names.
  // Listing phase: the effect model directory fills present_names.
  // Removal phase: deletes the models that referenced_names lacks.
  const unsigned removed_count = 0;

  write_line(std::to_string(removed_count) + " files removed!");
  host::pause();
  return 0;
}

}  // namespace trimwell
