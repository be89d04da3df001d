#include "client/layout.h"

#include "common/names.h"
#include "common/paths.h"

namespace trimwell {

std::optional<std::string> find_client_root(host::file_system& host) {
  const std::optional<std::string> executable = host.executable_path();
  if (!executable) return std::nullopt;
  return parent_directory(*executable, host::native_style);
}

std::string find_game_path(host::file_system& host,
                           std::string_view client_root,
                           std::string_view relative_path) {
  std::string path(client_root);
  for (std::size_t at = 1; at <= relative_path.size();) {
    std::size_t end = relative_path.find('/', at);
    if (end == std::string_view::npos) end = relative_path.size();
    const std::string_view component = relative_path.substr(at, end - at);
    at = end + 1;
    if (component.empty()) break;
    path += host::path_separator();
    const std::size_t parent_length = path.size();
    path += component;
    if (host.exists(path)) continue;
    // The first that stands, else the first at all: a link that leads
    // nowhere is still taken over nothing, so that what cannot be read
    // through it is told, not taken for missing.
    // A listing that fails leaves the spelling as given: the open of the
    // path then tells what stands there.
    std::string found, dangling;
    static_cast<void>(
        host::list_directory(host, path.substr(0, parent_length),
                             [&](std::string_view name, host::entry_kind kind) {
                               if (!equal_lowered(name, component)) return true;
                               if (kind == host::entry_kind::unknown) {
                                 if (dangling.empty()) dangling = name;
                                 return true;
                               }
                               found = name;
                               return false;
                             }));
    if (found.empty()) found = dangling;
    if (!found.empty()) path.replace(parent_length, std::string::npos, found);
  }
  if (relative_path.ends_with('/')) path += host::path_separator();
  return path;
}

bool check_client(host::file_system& host, std::string_view client_root) {
  // Closed again at once: only whether it opens counts.
  return host.open_file(find_game_path(host, client_root, engine_library_path),
                        host::sharing::others_may_write) != nullptr;
}

}  // namespace trimwell
