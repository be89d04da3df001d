// libFuzzer target: any bytes at all as a table. Besides the sanitizers'
// findings, a broken promise of the parser aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "references/scene_effect_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view table(reinterpret_cast<const char*>(data), size);
  const std::optional<trimwell::parsed_table> parsed =
      trimwell::parse_scene_effect_table(table);
  if (!parsed) return 0;
  // A table that parses has a header and records of 80 bytes or more, is
  // cut short exactly where a record is left partial, and gives one name
  // per whole record, none longer than its field allows.
  if (size < 4) std::abort();
  const std::uint32_t record_size = data[0] | data[1] << 8 | data[2] << 16 |
                                    static_cast<std::uint32_t>(data[3]) << 24;
  if (record_size < 80 || parsed->names.size() != (size - 4) / record_size ||
      parsed->cut_short != ((size - 4) % record_size != 0))
    std::abort();
  for (const std::string_view name : parsed->names)
    if (name.size() > 71) std::abort();
  return 0;
}
