#include "report/report.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "common/names.h"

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

std::uint32_t report::model_removals(name_source file_names,
                                     std::span<const host::deletion> results) {
  std::uint32_t removed_count = 0;
  for (std::size_t position = 0; position < results.size(); ++position) {
    const bool removed = results[position] == host::deletion::gone;
    model_removal(base_name(file_names[position]), removed);
    removed_count += removed;
  }
  return removed_count;
}

void report::files_removed(std::uint32_t count) {
  line(std::to_string(count) + " files removed!");
}

void report::line(std::string_view text) { line(text, {}, {}); }

namespace {

// Whether the bytes may hold a control character: a byte below 0x20, 0x7f,
// or any byte outside ASCII, which may be a C1 control on its own or in
// UTF-8. Eight bytes at a time: most names are plain ASCII.
bool may_hold_control(std::string_view bytes) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const std::uint64_t word = load_word(bytes.data() + at);
    // Below 0x20, 0x7f (its low seven bits plus one carry into the top
    // bit), or a top bit of its own.
    const std::uint64_t below_space =
        ((word | byte_tops) - every_byte(0x20)) ^ byte_tops;
    const std::uint64_t delete_or_more =
        ((word & ~byte_tops) + byte_ones) | word;
    if ((below_space | delete_or_more) & byte_tops) return true;
  }
  for (; at < bytes.size(); ++at) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x20 || c >= 0x7f) return true;
  }
  return false;
}

// A well-formed UTF-8 sequence: its length and the character it encodes.
struct utf8_character {
  std::size_t length;
  char32_t character;
};

// The well-formed UTF-8 sequence at the start of the bytes, if one starts
// there.
std::optional<utf8_character> utf8_sequence(std::string_view bytes) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
  };
  const unsigned char lead = byte(0);
  std::size_t length;
  char32_t lowest, character;
  if (lead >= 0xc2 && lead <= 0xdf)
    length = 2, lowest = 0x80, character = lead & 0x1f;
  else if (lead >= 0xe0 && lead <= 0xef)
    length = 3, lowest = 0x800, character = lead & 0x0f;
  else if (lead >= 0xf0 && lead <= 0xf4)
    length = 4, lowest = 0x10000, character = lead & 0x07;
  else
    return std::nullopt;
  if (bytes.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return std::nullopt;
    character = character << 6 | (byte(i) & 0x3f);
  }
  // No overlong form, no surrogate, nothing past U+10FFFF.
  if (character < lowest || (character >= 0xd800 && character <= 0xdfff) ||
      character > 0x10ffff)
    return std::nullopt;
  return utf8_character{length, character};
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
  if (!host_.output_in_utf8()) {
    line_in_locale(shown, tail);
    return;
  }
  // Runs of plain bytes go in whole; a control goes in as '?': a byte below
  // 0x20 or 0x7f, a C1 control in UTF-8 (U+0080 to U+009F), and a byte 0x80
  // to 0x9F that is no part of UTF-8, which a terminal in a Latin-1 locale
  // obeys just the same. Every other byte stays as it is.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < shown.size();) {
    const auto c = static_cast<unsigned char>(shown[i]);
    std::size_t length = 1;
    bool control = c < 0x20 || c == 0x7f;
    if (c >= 0x80) {
      const std::optional<utf8_character> sequence =
          utf8_sequence(shown.substr(i));
      control = sequence ? sequence->character <= 0x9f : c <= 0x9f;
      if (sequence) length = sequence->length;
    }
    if (control) {
      buffer_.append(shown.substr(plain, i - plain)).push_back('?');
      plain = i + length;
    }
    i += length;
  }
  buffer_.append(shown.substr(plain)).append(tail).push_back('\n');
  host_.write_output(buffer_);
}

void report::line_in_locale(std::string_view shown, std::string_view tail) {
  // Each character as the locale shows it, as ls does: what it cannot
  // print, or holds no character of, is '?', a byte at a time.
  for (std::size_t i = 0; i < shown.size();) {
    const auto c = static_cast<unsigned char>(shown[i]);
    std::size_t length = c >= 0x20 && c < 0x7f ? 1 : 0;
    if (c >= 0x80) length = host_.printable_length(shown.substr(i));
    if (length == 0) {
      buffer_.push_back('?');
      ++i;
      continue;
    }
    buffer_.append(shown.substr(i, length));
    i += length;
  }
  buffer_.append(tail).push_back('\n');
  host_.write_output(buffer_);
}

}  // namespace trimwell
