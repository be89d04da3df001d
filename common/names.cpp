#include "common/names.h"

namespace trimwell {

void append_name(name_list& names, std::string_view name) {
  names.bytes.append(name);
  names.ends.push_back(names.bytes.size());
}

std::size_t name_count(const name_list& names) { return names.ends.size(); }

std::string_view name_at(const name_list& names, std::size_t position) {
  const std::size_t begin = position == 0 ? 0 : names.ends[position - 1];
  return std::string_view(names.bytes)
      .substr(begin, names.ends[position] - begin);
}

name_list make_name_list(const std::vector<std::string_view>& names) {
  name_list list;
  for (const std::string_view name : names) append_name(list, name);
  return list;
}

std::string_view base_name(std::string_view name) {
  return name.substr(0, name.rfind('.'));
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the common case, at memcmp's speed
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace trimwell
