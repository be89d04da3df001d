#include "common/names.h"

namespace trimwell {

std::string base_name(std::string_view name) {
  return std::string(name.substr(0, name.rfind('.')));
}

}  // namespace trimwell
