// What a phase that fails gives back: what failed, and where. The report
// alone words it.
#pragma once

#include <string>

namespace trimwell {

enum class failure_kind {
  cannot_open_file,
  cannot_allocate,  // no memory for the file's bytes
  cannot_read_file,
  invalid_format,
  cannot_open_directory,
  cannot_read_directory,
};

struct failure {
  failure_kind kind;
  std::string path;
  bool operator==(const failure&) const = default;
};

}  // namespace trimwell
