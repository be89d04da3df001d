/*
 * Turns the run's events into lines of text, each sent to the host by one write. Every message
 * ends up in the three-part line, which reuses one buffer between calls and masks control bytes in
 * the middle part alone, where paths and names go.
 */
#include "common/report.h"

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
  line(std::string("[error] ").append(why.lead_in), why.path, "!");
}

void report::unknown_error() { line("[error] Unknown error!"); }

void report::model_removal(std::string_view name, bool removed) {
  line(removed ? "[ok] Model removed: " : "[error] Can't remove model: ", name);
}

void report::files_removed(std::uint32_t count) {
  line(std::to_string(count) + " files removed!");
}

// The text goes in as the lead, so it is written unmasked.
void report::line(std::string_view text) { line(text, {}, {}); }

void report::line(std::string_view lead, std::string_view shown,
                  std::string_view tail) {
  buffer_.assign(lead).append(shown);
  // A newline within a name would split the line: the byte 0x0a between a and b shows as a?b. The
  // cast keeps UTF-8 bytes, negative where char is signed, from counting as below 0x20.
  for (auto c = buffer_.begin() + lead.size(); c != buffer_.end(); ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = '?';
  buffer_.append(tail).push_back('\n');
  host_.write_output(buffer_);
}

}  // namespace trimwell
