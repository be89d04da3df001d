// Path work that needs no host: the same rules for either host's form.
#pragma once

#include <string>
#include <string_view>

namespace trimwell {

// Which host's rules a path follows: POSIX's, with '/' between components,
// or Windows', with '\', drive roots and names that no program may open.
enum class path_style { posix, windows };

constexpr char separator_of(path_style style) {
  return style == path_style::windows ? '\\' : '/';
}

// The path less its last component and the separator before it. A root
// directory keeps its separator: "/" on POSIX; on Windows a drive's "C:\",
// also behind the long-path prefix "\\?\", and a lone "\". Nothing is cut
// from a path without a separator but the path itself.
std::string parent_directory(std::string_view path, path_style style);

// Whether a listed name names one entry of its directory, and so can be
// joined to the directory's path to reach that very entry: not empty, not
// "." or "..", and without a separator or a zero byte. In Windows' style
// also no '/', ':', '*', '?', '"', '<', '>', '|' and no control byte, since
// no Windows program could open it by that name (a file system may still
// list one).
[[nodiscard]] bool is_entry_name(std::string_view name, path_style style);

// Whether the system's name of an opened file ("\??\C:\...",
// "\Device\...") is that of the entry so named in the directory that the
// system names so: a file reached through a link has the name of where it
// truly lies. The directory's name may end with its separator or not; an
// empty one tells nothing.
[[nodiscard]] bool names_entry(std::string_view object_name,
                               std::string_view directory_object_name,
                               std::string_view entry_name);

// An absolute Windows path in the form that the file system takes as it
// stands ("\\?\C:\...", "\\?\UNC\server\..."), so that no rule of the
// classic form drops a trailing dot or space, reads a device name, or
// stops at 260 characters. A doubled separator, such as the one after a
// drive's root, becomes one: no name is empty. A path of another form is
// left as it is.
std::string to_verbatim_path(std::string_view path);

}  // namespace trimwell
