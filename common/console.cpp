#include "common/console.h"

#include <string>

#include "host/host.h"

namespace trimwell {

void open_console() { host::prepare_output(); }

void write_line(std::string_view text) {
  // Straight to the host, unbuffered: a write that fails loses its own line
  // and leaves nothing behind to come out later. A line of the usual length
  // is put together on the stack.
  char short_line[256];
  if (text.size() < sizeof short_line) {
    text.copy(short_line, text.size());
    short_line[text.size()] = '\n';
    host::write_output(std::string_view(short_line, text.size() + 1));
    return;
  }
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  host::write_output(line);
}

}  // namespace trimwell
