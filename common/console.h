// The report on standard output, one line at a time.
#pragma once

#include <string_view>

namespace trimwell {

// Writes the text and a newline, and flushes, so that every line stands on
// the console before anything else happens.
void write_line(std::string_view text);

}  // namespace trimwell
