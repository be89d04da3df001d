// The report on standard output: every line the tool writes, each at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/name_index.h"
#include "host/host.h"

namespace trimwell {

// Each line goes to the host in one write, so that it stands on the
// console before anything else happens; a line that cannot be written is
// lost, and later lines are still tried. Names and paths are shown as
// they are but for control characters, which become '?': a name must not
// forge or overwrite a line. Where the output is not in UTF-8, every
// character that the locale cannot print becomes '?'. The host writes its
// pause's prompt itself.
class report {
 public:
  explicit report(host::console& host) : host_(host) {}

  void banner();
  void not_a_client();
  void reading_file(std::string_view path);
  void objects_read(std::uint32_t count);
  void reading_directory(std::string_view path);
  void files_found(std::uint32_t count);
  // "[error] ", what failed worded, the path and "!".
  void failed(const failure& why);
  void unknown_error();
  void model_removal(std::string_view name, bool removed);
  // A line for each file tried, in list order, by its base name: removed
  // where it is gone. Gives how many went.
  std::uint32_t model_removals(name_source file_names,
                               std::span<const host::deletion> results);
  void files_removed(std::uint32_t count);

 private:
  void line(std::string_view text);
  void line(std::string_view lead, std::string_view shown,
            std::string_view tail = {});
  // The rest of a line whose lead stands in buffer_, where the output is
  // not in UTF-8.
  void line_in_locale(std::string_view shown, std::string_view tail);

  host::console& host_;
  std::string buffer_;  // keeps its room from one line to the next
};

}  // namespace trimwell
