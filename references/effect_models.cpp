/*
 * Prints a line naming the directory, then has the host call back once per file to append its base
 * name and count it; the closing figure therefore leaves out names the list already held.
 */
#include "references/effect_models.h"

#include <cstdint>

#include "common/console.h"
#include "host/host.h"

namespace trimwell {

void list_effect_models(const std::string& directory,
                        name_list& present_names) {
  write_line("Reading directory: " + directory + " . . . ");
  std::uint32_t file_count = 0;
  host::list_files(directory, [&](const char* name) {
    append_name(present_names, base_name(name));
    ++file_count;
  });
  write_line(std::to_string(file_count) + " files found! ");
}

}  // namespace trimwell
