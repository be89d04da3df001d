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

bool equal_lowered(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Eight bytes at a time, with no call to memcmp: names are short, and
  // some C libraries compare a byte at a time.
  std::size_t at = 0;
  for (; at + 8 <= a.size(); at += 8) {
    const std::uint64_t x = load_word(a.data() + at);
    const std::uint64_t y = load_word(b.data() + at);
    if (x != y && lower_ascii_word(x) != lower_ascii_word(y)) return false;
  }
  for (; at < a.size(); ++at)
    if (lower_ascii(a[at]) != lower_ascii(b[at])) return false;
  return true;
}

}  // namespace trimwell
