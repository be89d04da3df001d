#include "report/report.h"

#include <cstdint>
#include <cstring>

namespace trimwell {

void report::banner() {
  line("Trimwell by Quarnby from Harrowmere");
  line("Version 1.0 (05.05.2018)");
  line("");
}

void report::not_a_client() {
  line(
      "[error] Please place the program in the root directory of the game "
      "client!");
  line("");
}

void report::reading_file(std::string_view path) {
  line("Reading file: ", path, " . . . ");
}

void report::objects_read(std::uint32_t count) {
  line(std::to_string(count) + " objects read!");
}

void report::reading_directory(std::string_view path) {
  line("Reading directory: ", path, " . . . ");
}

void report::files_found(std::uint32_t count) {
  line(std::to_string(count) + " files found! ");
}

void report::failed(const failure& why) {
  const auto lead = [](failure_kind kind) -> std::string_view {
    switch (kind) {
      case failure_kind::cannot_open_file:
        return "[error] Can't open file ";
      case failure_kind::cannot_allocate:
        return "[error] Can't allocate memory for file ";
      case failure_kind::cannot_read_file:
        return "[error] Error while reading file ";
      case failure_kind::invalid_format:
        return "[error] Invalid format of file ";
      case failure_kind::cannot_open_directory:
        return "[error] Can't open directory ";
      case failure_kind::cannot_read_directory:
        return "[error] Error while reading directory ";
    }
    return "[error] ";
  };
  line(lead(why.kind), why.path, "!");
}

void report::unknown_error() { line("[error] Unknown error!"); }

void report::model_removal(std::string_view name, bool removed) {
  line(removed ? "[ok] Model removed: " : "[error] Can't remove model: ", name);
}

void report::files_removed(std::uint32_t count) {
  line(std::to_string(count) + " files removed!");
}

void report::line(std::string_view text) { line(text, {}, {}); }

namespace {

// Whether the bytes may hold a control character: a byte below 0x20, 0x7f,
// or the first byte of a C1 control in UTF-8. Eight bytes at a time: most
// names hold none.
bool may_hold_control(std::string_view bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t tops = 0x80 * ones;
  const auto has_zero = [](std::uint64_t word) {
    return (word - ones) & ~word & tops;
  };
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    if (((word - 0x20 * ones) & ~word & tops) | has_zero(word ^ 0x7f * ones) |
        has_zero(word ^ 0xc2 * ones))
      return true;
  }
  for (; at < bytes.size(); ++at) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x20 || c == 0x7f || c == 0xc2) return true;
  }
  return false;
}

}  // namespace

void report::line(std::string_view lead, std::string_view shown,
                  std::string_view tail) {
  buffer_.assign(lead);
  if (!may_hold_control(shown)) {
    buffer_.append(shown).append(tail).push_back('\n');
    host_.write_output(buffer_);
    return;
  }
  // Runs of plain bytes go in whole; a control byte goes in as '?', and so
  // does a C1 control (U+0080 to U+009F, in UTF-8 0xC2 then 0x80 to 0x9F),
  // which a terminal obeys just the same.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    std::size_t control = 0;
    if (c < 0x20 || c == 0x7f)
      control = 1;
    else if (c == 0xc2 && i + 1 < shown.size() &&
             (static_cast<unsigned char>(shown[i + 1]) & 0xe0) == 0x80)
      control = 2;
    if (control == 0) continue;
    buffer_.append(shown.substr(plain, i - plain)).push_back('?');
    i += control - 1;
    plain = i + 1;
  }
  buffer_.append(shown.substr(plain)).append(tail).push_back('\n');
  host_.write_output(buffer_);
}
}  // namespace trimwell
