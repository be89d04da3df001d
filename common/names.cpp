#include "common/names.h"

#include <cstring>

namespace trimwell {

name_list make_name_list(const std::vector<std::string_view>& names) {
  name_list list;
  for (const std::string_view name : names) list.push_back(name);
  return list;
}

std::string_view base_name(std::string_view name) {
  // From the end: a dot is most often the fourth byte from it.
  for (std::size_t at = name.size(); at-- > 0;)
    if (name[at] == '.') return std::string_view(name.data(), at);
  return name;
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the common case, at memcmp's speed
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  return true;
}

}  // namespace trimwell
