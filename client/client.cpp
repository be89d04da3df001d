/*
 * Finds the client root from the running program's own path, joins relative paths written with '/'
 * onto it in the host's form, and tells a client by whether its engine library opens.
 */
#include "client/client.h"

#include "host/host.h"

namespace trimwell {

std::optional<std::string> find_client_root() {
  const std::optional<std::string> executable = host::executable_path();
  if (!executable) return std::nullopt;
  return host::remove_file_spec(*executable);
}

std::string game_path(const std::string& client_root,
                      std::string_view relative_path) {
  std::string path = client_root;
  path.reserve(path.size() + relative_path.size());
  // Each character adds exactly one, so the length reserved above suffices.
  for (const char c : relative_path)
    path += c == '/' ? host::path_separator : c;
  return path;
}

bool check_client(const std::string& client_root) {
  // Closed again at once: only whether it opens counts.
  return host::open_file(game_path(client_root, engine_library_path))
      .has_value();
}

}  // namespace trimwell
