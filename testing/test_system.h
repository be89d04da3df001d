// A host for tests: the real one underneath, with the tool standing where
// the test puts it, its report kept, and any operation failing on demand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace trimwell::testbed {

// A folder of a test's own making, which lists and opens as the test says
// and changes nothing: every delete refused, every name standing or none.
class fake_directory : public host::directory {
 public:
  explicit fake_directory(bool names_stand) : names_stand_(names_stand) {}
  host::deletion delete_file(std::string_view) override {
    return host::deletion::refused;
  }
  bool exists(std::string_view) override { return names_stand_; }
  std::optional<host::entry_look> look_at(std::string_view) override {
    return std::nullopt;
  }
  bool pending_deletion(std::string_view) override { return false; }
  bool stands_at(const std::string&) override { return names_stand_; }

 private:
  bool names_stand_;
};

// The operations a test can fail, one for each of the host's calls that
// can fail, and four ways for a read to go wrong.
enum class fault {
  executable_path,  // the path cannot be told
  exists,           // nothing seems to stand there
  open,             // the file does not open
  read,             // the read fails
  read_end,         // the read gives the end early
  read_more,        // at its end, the file gives one byte more: it grew
  rewrite,          // before this read, another program writes the file's
                    // bytes again in place, as they were, where the host
                    // lets it, and puts the modification time back: only
                    // the change time moves
  list,             // the listing cannot start
  list_entry,       // the listing breaks off before this entry
  remove,           // the delete is refused
  stays,            // the delete is only marked, and the file stays, as
                    // under Wine in a folder that may not be written to
  marks,            // the file goes, and the host tells only that it
                    // marked it, as Windows does
  write,            // the line is lost
  random,           // no random bytes
};
inline constexpr std::array<const char*, 14> fault_names = {
    "executable_path", "exists",  "open",  "read",       "read_end",
    "read_more",       "rewrite", "list",  "list_entry", "remove",
    "stays",           "marks",   "write", "random"};

// Fails the call-th call of the kind on a path that holds text (any path
// when text is empty); with onward, that call and every later one; with
// throws, memory runs out in it instead. A call on an open file or a
// listing counts with the path it was opened by.
struct fault_rule {
  fault kind;
  std::string text;
  unsigned call = 1;
  bool onward = false;
  bool throws = false;
};

class test_system : public host::system {
 public:
  // The tool's executable is tool_path; with no faults and no such path,
  // every call is the real host's but for the output and the pause.
  explicit test_system(std::string tool_path = "",
                       std::vector<fault_rule> faults = {});

  std::string output;     // what the tool wrote
  unsigned pauses = 0;    // how often it paused
  unsigned rewrites = 0;  // how often another program wrote a file
  // Whether listings come in the reverse of the host's order: a test that
  // runs both ways does not depend on the order the file system keeps.
  bool reverse_listings = false;
  // Where set, a file whose path holds it is marked for deletion and held
  // open by another program.
  std::string pending;
  // Where set, runs as each file is opened, with its path: another
  // program that renames, swaps or writes what the tool is reading.
  std::function<void(const std::string& path)> on_open;
  // Whether the output shows UTF-8, as in a UTF-8 locale; elsewhere the
  // real host tells what it shows, by the process's locale.
  bool shows_utf8 = true;
  // How many calls of each kind the run made.
  std::map<fault, unsigned> counts;
  // The most bytes one read gives, as a file system that reads in short
  // pieces does.
  std::size_t most_a_read = SIZE_MAX;

  std::optional<std::string> executable_path() override;
  bool exists(const std::string& path) override;
  std::unique_ptr<host::readable_file> open_file(const std::string& path,
                                                 host::sharing others) override;
  host::opened_directory open_directory(const std::string& path) override;
  bool write_output(std::string_view bytes) override;
  bool output_in_utf8() override { return shows_utf8; }
  std::size_t printable_length(std::string_view bytes) override {
    return real_->printable_length(bytes);
  }
  void pause() override;
  bool fill_random(void* buffer, std::size_t size) override;
  std::optional<std::string_view> to_game_spelling(
      std::string_view name) override;
  code_page game_code_page() override;
  std::optional<std::string_view> fold_letter_case(
      std::string_view spelling) override;

  // Counts the call; true when it is to fail.
  bool fails(fault kind, const std::string& path);

 private:
  struct rule_state {
    fault_rule rule;
    unsigned seen = 0;
  };
  std::unique_ptr<host::system> real_;
  std::string tool_path_;
  std::vector<rule_state> rules_;
};

}  // namespace trimwell::testbed
