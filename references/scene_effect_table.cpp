#include "references/scene_effect_table.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/console.h"
#include "host/host.h"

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

std::optional<std::uint32_t> parse_scene_effect_table(std::string_view table,
                                                      name_list& names) {
  if (table.size() < header_size || table.size() > largest_table_size)
    return std::nullopt;
  const std::uint32_t record_size = read_little_endian(table.data());
  if (record_size < smallest_record_size) return std::nullopt;
  const auto record_count =
      static_cast<std::uint32_t>((table.size() - header_size) / record_size);

  const auto name_field = [&](std::uint32_t record) {
    return table.data() + header_size + std::size_t{record} * record_size +
           name_offset;
  };
  // Every field is checked before the first name goes in; the same pass
  // tells how much room the names take.
  std::size_t name_bytes = 0;
  for (std::uint32_t record = 0; record < record_count; ++record) {
    const char* field = name_field(record);
    const auto* end =
        static_cast<const char*>(std::memchr(field, '\0', name_field_size));
    if (!end) return std::nullopt;
    name_bytes += base_name(std::string_view(field, end - field)).size();
  }

  names.bytes.reserve(names.bytes.size() + name_bytes);
  names.ends.reserve(name_count(names) + record_count);
  for (std::uint32_t record = 0; record < record_count; ++record)
    append_name(names, base_name(name_field(record)));
  return record_count;
}

void read_scene_effect_table(const std::string& path,
                             name_list& referenced_names) {
  write_line("Reading file: " + path + " . . . ");

  std::uint32_t record_count;
  {
    std::optional<host::file> file = host::open_file(path);
    if (!file) throw std::runtime_error("Can't open file " + path + "!");

    // A size that cannot be told counts as more than any buffer is granted.
    const std::optional<std::uint64_t> size = host::file_size(*file);
    if (!size)
      throw std::runtime_error("Can't allocate memory for file " + path + "!");
    // Checked in 64 bits: cut to 32, such a size would name a shorter file.
    if (*size > largest_table_size)
      throw std::runtime_error("Invalid format of file " + path + "!");

    const auto length = static_cast<std::size_t>(*size);
    const host::buffer buffer = host::allocate_buffer(length);
    if (!buffer)
      throw std::runtime_error("Can't allocate memory for file " + path + "!");
    const std::optional<std::size_t> got =
        host::read_file(*file, buffer.get(), length);
    if (got != length)
      throw std::runtime_error("Error while reading file " + path + "!");
    file.reset();  // closed before the parse

    const auto parsed = parse_scene_effect_table(
        std::string_view(buffer.get(), length), referenced_names);
    if (!parsed)
      throw std::runtime_error("Invalid format of file " + path + "!");
    record_count = *parsed;
  }
  write_line(std::to_string(record_count) + " objects read!");
}

}  // namespace trimwell
