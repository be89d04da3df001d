// The report on standard output, one line at a time.
#pragma once

#include <string_view>

namespace trimwell {

// Sends the standard output stream to the host's standard output, each
// flush at once: a write that fails then loses that line alone.
void open_console();

// Writes the text and a newline, and flushes, so that every line stands on
// the console before anything else happens. A line that cannot be written
// is lost; the run goes on, and later lines are still tried.
void write_line(std::string_view text);

}  // namespace trimwell
