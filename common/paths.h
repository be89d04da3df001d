// Path work that needs no host: the same rules for either host's form.
#pragma once

#include <string>
#include <string_view>

namespace trimwell {

// The path less its last component and the separator before it. A root
// directory keeps its separator: "/" on POSIX; on Windows a drive's "C:\",
// also behind the long-path prefix "\\?\", and a lone "\". Nothing is cut
// from a path without a separator but the path itself.
std::string parent_directory(std::string_view path, char separator);

}  // namespace trimwell
