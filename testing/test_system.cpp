/*
 * Stands between the code under test and a real host system, passing calls on but making chosen
 * ones go wrong. Files and directories it opens are handed out in wrappers that ask the same
 * test_system, by path, whether the call at hand is to fail, so they share one set of rules and
 * counts. The wrappers hold a reference to it, so it must outlive them.
 */
#include "testing/test_system.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <thread>

#include "host/test_host.h"

namespace trimwell::testbed {

namespace {

// An open file whose reads can fail, end early, run past the end or find the bytes rewritten
// underneath.
class test_file : public host::readable_file {
 public:
  test_file(std::unique_ptr<host::readable_file> real, test_system& host,
            std::string path)
      : real_(std::move(real)), host_(host), path_(std::move(path)) {}

  std::optional<host::file_state> state_at_open() const override {
    return real_->state_at_open();
  }
  std::uint64_t identity() const override { return real_->identity(); }

  std::optional<std::size_t> read(char* buffer, std::size_t size) override {
    // Each way to go wrong counts every read.
    const bool fail = host_.fails(fault::read, path_);
    // An early end is reported without calling the real file, whose read position therefore stays
    // where it was.
    const bool end = host_.fails(fault::read_end, path_);
    const bool more = host_.fails(fault::read_more, path_);
    // The rewrite comes before the real read, and happens even when this read is to fail. Only one
    // that succeeded is counted.
    if (host_.fails(fault::rewrite, path_) && rewrite()) ++host_.rewrites;
    if (fail) return std::nullopt;
    if (end) return 0;
    // A small most_a_read forces short reads, so a caller must loop to get the whole file.
    const std::optional<std::size_t> got =
        real_->read(buffer, std::min(size, host_.most_a_read));
    // The file seems to grow by a byte, but only where the real read met the end: a rule that
    // fires on an earlier read changes nothing. A read of size 0 also gets 0 and has no room for
    // the byte.
    if (more && got == 0 && size > 0) {
      buffer[0] = 'x';
      return 1;
    }
    return got;
  }

  bool unchanged() override { return real_->unchanged(); }

 private:
  // Writes the file's bytes again as another program would, through a
  // file stream of its own, and puts its modification time back as it
  // was: only the change time tells, once the clock has ticked since the
  // file was made. False when the host keeps the writer out.
  bool rewrite() {
    namespace fs = std::filesystem;
    const fs::path file = host::to_path(path_);
    std::error_code ignored;
    const fs::file_time_type modified = fs::last_write_time(file, ignored);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string bytes;
    {
      // The block closes the reader before the file is opened for writing.
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Opening with in as well as out keeps the file from being truncated, or created if it is
    // gone.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!out ||
        !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
        !out.flush())
      return false;
    // Closed before the time is put back, so that no late write can move it again.
    out.close();
    fs::last_write_time(file, modified, ignored);
    return true;
  }

  std::unique_ptr<host::readable_file> real_;
  test_system& host_;
  std::string path_;
};

// A directory held open, its calls failing as the test says, by the
// directory's path and the entry's name.
class test_directory : public host::directory {
 public:
  // Entry names are appended to path as it stands, so it must end in a separator for the joined
  // paths to be right.
  test_directory(std::unique_ptr<host::directory> real, test_system& host,
                 std::string path)
      : real_(std::move(real)), host_(host), path_(std::move(path)) {}

  host::listing list(const visitor& visit) override {
    if (host_.fails(fault::list, path_)) return host::listing::refused;
    bool broken = false;
    const auto visit_entry = [&](const host::directory_entry& entry) {
      // Counted per entry: with entries a, b, c and a rule for call 2, the visitor sees a alone,
      // or c alone when listings are reversed.
      if (host_.fails(fault::list_entry, path_)) {
        broken = true;
        return false;
      }
      return visit(entry);
    };
    host::listing listing;
    if (!host_.reverse_listings) {
      listing = real_->list(visit_entry);
    } else {
      struct kept {
        std::string name;
        host::directory_entry entry;
      };
      // Names are copied during the listing and put back into the entries only once the vector has
      // stopped growing, since growth moves the strings.
      std::vector<kept> entries;
      listing = real_->list([&](const host::directory_entry& entry) {
        entries.push_back({std::string(entry.name), entry});
        return true;
      });
      for (auto at = entries.rbegin(); at != entries.rend(); ++at) {
        host::directory_entry entry = at->entry;
        entry.name = at->name;
        if (!visit_entry(entry)) break;
      }
    }
    return broken ? host::listing::interrupted : listing;
  }

  std::unique_ptr<host::readable_file> open_file(
      std::string_view name, host::sharing others) override {
    const std::string path = path_ + std::string(name);
    // Runs ahead of both the fault and the real opening, so a test can change the file just before
    // it is opened.
    if (host_.on_open) host_.on_open(path);
    if (host_.fails(fault::open, path)) return nullptr;
    std::unique_ptr<host::readable_file> file = real_->open_file(name, others);
    if (!file) return nullptr;
    return std::make_unique<test_file>(std::move(file), host_, path);
  }

  // Refused and stays leave the file in place, while marks really deletes it and only reports gone
  // as marked. The first fault to fire returns at once, so the later kinds do not count that call.
  host::deletion delete_file(std::string_view name) override {
    const std::string path = path_ + std::string(name);
    if (host_.fails(fault::remove, path)) return host::deletion::refused;
    if (host_.fails(fault::stays, path)) return host::deletion::marked;
    const bool only_marks = host_.fails(fault::marks, path);
    const host::deletion real = real_->delete_file(name);
    return only_marks && real == host::deletion::gone ? host::deletion::marked
                                                      : real;
  }

  // Shares its fault kind, and so its call numbers, with look_at and with test_system::exists.
  bool exists(std::string_view name) override {
    return !host_.fails(fault::exists, path_ + std::string(name)) &&
           real_->exists(name);
  }

  // A look that fails as one that finds nothing.
  std::optional<host::entry_look> look_at(std::string_view name) override {
    if (host_.fails(fault::exists, path_ + std::string(name)))
      return std::nullopt;
    return real_->look_at(name);
  }

  // Goes by a piece of the path alone, with no counting; an empty text turns it off.
  bool pending_deletion(std::string_view name) override {
    if (!host_.pending.empty() &&
        (path_ + std::string(name)).find(host_.pending) != std::string::npos)
      return true;
    return real_->pending_deletion(name);
  }

  bool stands_at(const std::string& path) override {
    return real_->stands_at(path);
  }

 private:
  std::unique_ptr<host::directory> real_;
  test_system& host_;
  std::string path_;
};

}  // namespace

test_system::test_system(std::string tool_path, std::vector<fault_rule> faults)
    : real_(host::make_system()), tool_path_(std::move(tool_path)) {
  for (fault_rule& rule : faults) rules_.push_back({std::move(rule)});
}

// Counts a call for its kind, then for the rules whose text is in the path. With text ".lgo" and
// call 2, opening a.lgo, b.eff and c.lgo brings seen to 1, 1 and 2, so c.lgo fails; with onward,
// later matches fail too.
bool test_system::fails(fault kind, const std::string& path) {
  ++counts[kind];
  bool fail = false;
  for (rule_state& state : rules_) {
    const fault_rule& rule = state.rule;
    if (rule.kind != kind) continue;
    if (!rule.text.empty() && path.find(rule.text) == std::string::npos)
      continue;
    ++state.seen;
    const bool now =
        state.seen == rule.call || (rule.onward && state.seen > rule.call);
    // Seen has already gone up, so a repeated call moves past this rule unless it is onward. Rules
    // after it do not see the call.
    if (now && rule.throws) throw std::bad_alloc();
    // No early return, so that the remaining rules keep their counts right.
    fail |= now;
  }
  return fail;
}

std::optional<std::string> test_system::executable_path() {
  // With an empty path, only rules without a text can match.
  if (fails(fault::executable_path, "")) return std::nullopt;
  if (!tool_path_.empty()) return tool_path_;
  return real_->executable_path();
}

bool test_system::exists(const std::string& path) {
  return !fails(fault::exists, path) && real_->exists(path);
}

std::unique_ptr<host::readable_file> test_system::open_file(
    const std::string& path, host::sharing others) {
  if (on_open) on_open(path);
  if (fails(fault::open, path)) return nullptr;
  std::unique_ptr<host::readable_file> file = real_->open_file(path, others);
  if (!file) return nullptr;
  return std::make_unique<test_file>(std::move(file), *this, path);
}

host::opened_directory test_system::open_directory(const std::string& path) {
  // Opening and listing count as the same kind: for one directory, call 1 is its opening and call
  // 2 its first listing.
  if (fails(fault::list, path)) return {nullptr, host::listing::refused};
  host::opened_directory opened = real_->open_directory(path);
  if (opened.held)
    opened.held =
        std::make_unique<test_directory>(std::move(opened.held), *this, path);
  return opened;
}

bool test_system::write_output(std::string_view bytes) {
  // A failed write adds nothing to output.
  if (fails(fault::write, "")) return false;
  output.append(bytes);
  return true;
}

// Returns at once, so tests do not wait; the count shows how often a pause was asked for.
void test_system::pause() { ++pauses; }

bool test_system::fill_random(void* buffer, std::size_t size) {
  return !fails(fault::random, "") && real_->fill_random(buffer, size);
}

std::optional<std::string_view> test_system::to_game_spelling(
    std::string_view name) {
  return real_->to_game_spelling(name);
}

code_page test_system::game_code_page() { return real_->game_code_page(); }

std::optional<std::string_view> test_system::fold_letter_case(
    std::string_view spelling) {
  return real_->fold_letter_case(spelling);
}

}  // namespace trimwell::testbed
