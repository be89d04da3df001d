// The client's scene effect table: the names of the effect models that the
// client still uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/names.h"
#include "host/host.h"

namespace trimwell {

// Appends the base name of every record of a whole table file to names and
// gives the record count. A table outside the format (shorter than its
// header, records under 80 bytes, a name field without its zero, 4 GiB or
// more) gives nullopt and appends nothing: a partial or shifted list would
// condemn models that the client uses.
std::optional<std::uint32_t> parse_scene_effect_table(std::string_view table,
                                                      name_list& names);

struct table_reading {
  std::uint32_t record_count = 0;
  std::optional<failure> failed;  // set before any name is appended
};

// Reads the table at path whole and appends one base name per record to
// referenced_names.
table_reading read_scene_effect_table(host::system& host,
                                      const std::string& path,
                                      name_list& referenced_names);

}  // namespace trimwell
