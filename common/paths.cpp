#include "common/paths.h"

namespace trimwell {

namespace {

// The length of the root directory at the start of a Windows path, its
// separator included, or 0.
std::size_t windows_root_length(std::string_view path) {
  const std::string_view prefix = "\\\\?\\";
  const std::size_t start = path.starts_with(prefix) ? prefix.size() : 0;
  const std::string_view rest = path.substr(start);
  if (rest.size() >= 3 && rest[1] == ':' && rest[2] == '\\') return start + 3;
  if (start == 0 && rest.starts_with('\\') && !rest.starts_with("\\\\"))
    return 1;
  return 0;
}

}  // namespace

std::string parent_directory(std::string_view path, char separator) {
  const std::size_t last = path.find_last_of(separator);
  if (last == std::string_view::npos) return std::string();
  const std::size_t root =
      separator == '\\' ? windows_root_length(path) : path.starts_with('/');
  return std::string(path.substr(0, last + 1 == root ? root : last));
}

}  // namespace trimwell
