// The report on standard output, one line at a time.
#pragma once

#include <string_view>

namespace trimwell {

// Makes standard output ready for the report.
void open_console();

// Writes the text and a newline to standard output in one write, at once,
// so that every line stands on the console before anything else happens.
// A line that cannot be written is lost; the run goes on, and later lines
// are still tried.
void write_line(std::string_view text);

}  // namespace trimwell
