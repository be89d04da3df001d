// The client's scene effect table: the names of the effect models that the
// client still uses.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/names.h"
#include "host/host.h"

namespace trimwell {

// A whole table file's names: the base name of every record, one per
// record, in order, and whether bytes that make no whole record follow
// them. The game writes whole records: a table that ends inside one was
// cut short or damaged, and may have lost names that the client uses.
struct parsed_table {
  name_list names;
  bool cut_short = false;
  bool operator==(const parsed_table&) const = default;
};

// A table outside the format (shorter than its header, records under 80
// bytes, a name field without its zero, 4 GiB or more) gives nullopt: a
// shifted list would condemn models that the client uses.
[[nodiscard]] std::optional<parsed_table> parse_scene_effect_table(
    std::string_view table);

// What the table names, one base name per record; nothing where it failed,
// and why.
struct table_reading {
  std::string path;
  name_list names;
  std::optional<failure> failed;
  // Its records were read, but it ends inside one: what it names is
  // shown, and nothing may go.
  bool cut_short = false;
  // The file read, held open so that the run can tell, before anything
  // goes, that its path still leads to it as it was read.
  std::unique_ptr<host::readable_file> source;
};

// Reads the table at path whole.
[[nodiscard]] table_reading read_scene_effect_table(host::file_system& host,
                                                    const std::string& path);

}  // namespace trimwell
