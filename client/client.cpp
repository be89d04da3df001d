#include "client/client.h"

#include <fstream>

#include "host/host.h"

namespace trimwell {

std::string find_client_root() {
  return host::remove_file_spec(host::executable_path());
}

std::string game_path(const std::string& client_root,
                      std::string_view relative_path) {
  std::string path = client_root;
  path.reserve(path.size() + relative_path.size());
  for (const char c : relative_path)
    path += c == '/' ? host::path_separator : c;
  return path;
}

bool check_client(const std::string& client_root) {
  std::ifstream library;
  return host::open_for_reading(
      library, game_path(client_root, engine_library_path), std::ios::in);
}

}  // namespace trimwell
