#include "references/scene_effect_table.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>

namespace trimwell {

namespace {

constexpr std::size_t header_size = 4;
constexpr std::size_t name_offset = 8;
constexpr std::size_t name_field_size = 72;
constexpr std::uint32_t smallest_record_size = name_offset + name_field_size;
constexpr std::uint64_t largest_table_size =
    std::numeric_limits<std::uint32_t>::max();

std::uint32_t read_little_endian(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

std::optional<parsed_table> parse_scene_effect_table(std::string_view table) {
  if (table.size() < header_size || table.size() > largest_table_size)
    return std::nullopt;
  const std::uint32_t record_size = read_little_endian(table.data());
  if (record_size < smallest_record_size) return std::nullopt;
  const std::size_t record_bytes = table.size() - header_size;
  const auto record_count =
      static_cast<std::uint32_t>(record_bytes / record_size);

  const auto name_field = [&](std::uint32_t record) {
    return table.data() + header_size + std::size_t{record} * record_size +
           name_offset;
  };
  // Every field is checked before the first name goes in; the same pass
  // tells how much room the names take at most.
  std::size_t name_bytes = 0;
  for (std::uint32_t record = 0; record < record_count; ++record) {
    const char* field = name_field(record);
    const auto* end =
        static_cast<const char*>(std::memchr(field, '\0', name_field_size));
    if (!end) return std::nullopt;
    name_bytes += static_cast<std::size_t>(end - field);
  }

  parsed_table parsed{.names = {},
                      .cut_short = record_bytes % record_size != 0};
  parsed.names.reserve(record_count, name_bytes);
  for (std::uint32_t record = 0; record < record_count; ++record)
    parsed.names.push_back(base_name(name_field(record)));
  return parsed;
}

table_reading read_scene_effect_table(host::file_system& host,
                                      const std::string& path) {
  const auto failed = [&](failure_kind kind) {
    return table_reading{.path = path,
                         .names = {},
                         .failed = failure{kind, path},
                         .cut_short = false,
                         .source = {}};
  };
  std::unique_ptr<char[]> buffer;
  std::size_t length;
  // Shared for writing, as the game itself opens it: a table that the
  // game or its updater holds open still reads, and a write meanwhile is
  // caught below.
  std::unique_ptr<host::readable_file> file =
      host.open_file(path, host::sharing::others_may_write);
  {
    if (!file) return failed(failure_kind::cannot_open_file);
    const std::optional<host::file_state> opened = file->state_at_open();
    if (!opened) return failed(failure_kind::cannot_read_file);
    // Checked in 64 bits: cut to 32, such a size would name a shorter file.
    if (opened->size > largest_table_size)
      return failed(failure_kind::invalid_format);
    length = static_cast<std::size_t>(opened->size);
    // Memory for the bytes, which a table too large for it cannot have,
    // is told as such; memory that runs out later, as the names go in, is
    // the run's to tell.
    try {
      buffer.reset(new char[length == 0 ? 1 : length]);
    } catch (const std::bad_alloc&) {
      return failed(failure_kind::cannot_allocate);
    }
    // Others may write to it meanwhile: a table written while it was read
    // may hold some old records and some new, and name models it never
    // named.
    std::size_t got = 0;
    const std::optional<std::uint64_t> read = host::read_to_end(
        *file,
        [&] { return std::span<char>(buffer.get() + got, length - got); },
        [&](std::size_t count) { got += count; });
    if (read != length || !file->unchanged())
      return failed(failure_kind::cannot_read_file);
  }

  std::optional<parsed_table> parsed =
      parse_scene_effect_table(std::string_view(buffer.get(), length));
  if (!parsed) return failed(failure_kind::invalid_format);
  return table_reading{.path = path,
                       .names = std::move(parsed->names),
                       .failed = std::nullopt,
                       .cut_short = parsed->cut_short,
                       .source = std::move(file)};
}

}  // namespace trimwell
