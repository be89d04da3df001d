/*
 * Cuts, checks and rewrites paths by their bytes alone, so a path need not exist. No function here
 * keeps state or needs another called first. What a path begins with decides how it is treated,
 * and the paths handed back are new strings.
 */
#include "common/paths.h"

#include <array>
#include <cstdint>

#include "common/names.h"

namespace trimwell {

namespace {

constexpr std::string_view verbatim_prefix = "\\\\?\\";

// The length of the root directory at the start of a Windows path, its
// separator included, or 0.
std::size_t windows_root_length(std::string_view path) {
  const std::size_t start =
      path.starts_with(verbatim_prefix) ? verbatim_prefix.size() : 0;
  // Behind the prefix the drive root is counted from there: "\\?\C:\a" gives 4 + 3 = 7, "C:\a"
  // gives 3.
  const std::string_view rest = path.substr(start);
  if (rest.size() >= 3 && rest[1] == ':' && rest[2] == '\\') return start + 3;
  if (start == 0 && rest.starts_with('\\') && !rest.starts_with("\\\\"))
    return 1;
  return 0;
}

// Whether the name holds a '/' or a zero byte: eight bytes at a time, with
// no call into the C library, as each of a listing's names is looked at.
bool holds_slash_or_zero(std::string_view name) {
  std::size_t at = 0;
  // A word is loaded only where eight bytes are left, so no load passes the name's end; the last
  // seven at most go singly.
  for (; at + 8 <= name.size(); at += 8) {
    const std::uint64_t word = load_word(name.data() + at);
    if (zero_bytes(word) | zero_bytes(word ^ every_byte('/'))) return true;
  }
  for (; at < name.size(); ++at)
    if (name[at] == '/' || name[at] == '\0') return true;
  return false;
}

}  // namespace

std::string parent_directory(std::string_view path, path_style style) {
  const std::size_t last = path.find_last_of(separator_of(style));
  if (last == std::string_view::npos) return std::string();
  const std::size_t root = style == path_style::windows
                               ? windows_root_length(path)
                               : path.starts_with('/');
  // For "C:\a" last is 2 and root 3, so three bytes stay, "C:\" whole; for "C:\a\b" last is 4, and
  // "C:\a" stays.
  return std::string(path.substr(0, last + 1 == root ? root : last));
}

bool is_entry_name(std::string_view name, path_style style) {
  if (name.empty() || name == "." || name == "..") return false;
  if (style == path_style::posix) return !holds_slash_or_zero(name);
  // Windows: what no Windows program can open by its name.
  static constexpr auto forbidden = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) table[byte] = true;
    for (const unsigned char c : std::string_view("\\/:*?\"<>|"))
      table[c] = true;
    return table;
  }();
  for (const char c : name)
    if (forbidden[static_cast<unsigned char>(c)]) return false;
  return true;
}

bool names_entry(std::string_view object_name,
                 std::string_view directory_object_name,
                 std::string_view entry_name) {
  if (directory_object_name.empty() || entry_name.empty()) return false;
  std::string_view rest = object_name;
  if (!rest.starts_with(directory_object_name)) return false;
  rest.remove_prefix(directory_object_name.size());
  // Without a separator between them, directory "\a" and entry "b" would match the object "\ab".
  if (!directory_object_name.ends_with('\\')) {
    if (!rest.starts_with('\\')) return false;
    rest.remove_prefix(1);
  }
  return rest == entry_name;
}

std::string to_verbatim_path(std::string_view path) {
  std::string verbatim;
  std::string_view rest;
  // Tested before the UNC form, since the prefix also begins with two separators and would else
  // become "\\?\UNC\?\".
  if (path.starts_with(verbatim_prefix)) {
    verbatim = verbatim_prefix;
    rest = path.substr(verbatim_prefix.size());
  } else if (path.starts_with("\\\\")) {
    verbatim = "\\\\?\\UNC\\";
    rest = path.substr(2);
  } else if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
    verbatim = verbatim_prefix;
    rest = path;
  } else {
    return std::string(path);
  }
  verbatim.reserve(verbatim.size() + rest.size());
  // Both prefixes end in a separator, so back() has a byte to read from the start, and separators
  // leading the rest are dropped too.
  for (const char c : rest)
    if (c != '\\' || verbatim.back() != '\\') verbatim += c;
  return verbatim;
}

}  // namespace trimwell
