#include "common/console.h"

#include <iostream>

namespace trimwell {

void write_line(std::string_view text) {
  std::cout << text << '\n' << std::flush;
}

}  // namespace trimwell
