#include "testing/test_system.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <thread>

#include "host/test_host.h"

namespace trimwell::testbed {

namespace {

class test_file : public host::readable_file {
 public:
  test_file(std::unique_ptr<host::readable_file> real, test_system& host,
            std::string path)
      : real_(std::move(real)), host_(host), path_(std::move(path)) {}

  std::uint64_t size_at_open() const override { return real_->size_at_open(); }

  std::optional<std::size_t> read(char* buffer, std::size_t size) override {
    // Each way to go wrong counts every read.
    const bool fail = host_.fails(fault::read, path_);
    const bool end = host_.fails(fault::read_end, path_);
    const bool more = host_.fails(fault::read_more, path_);
    if (host_.fails(fault::rewrite, path_) && rewrite()) ++host_.rewrites;
    if (fail) return std::nullopt;
    if (end) return 0;
    const std::optional<std::size_t> got = real_->read(buffer, size);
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
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!out ||
        !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
        !out.flush())
      return false;
    out.close();
    fs::last_write_time(file, modified, ignored);
    return true;
  }

  std::unique_ptr<host::readable_file> real_;
  test_system& host_;
  std::string path_;
};

}  // namespace

test_system::test_system(std::string tool_path, std::vector<fault_rule> faults)
    : real_(host::make_system()), tool_path_(std::move(tool_path)) {
  for (fault_rule& rule : faults) rules_.push_back({std::move(rule)});
}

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
    if (now && rule.throws) throw std::bad_alloc();
    fail |= now;
  }
  return fail;
}

std::optional<std::string> test_system::executable_path() {
  if (fails(fault::executable_path, "")) return std::nullopt;
  if (!tool_path_.empty()) return tool_path_;
  return real_->executable_path();
}

bool test_system::exists(const std::string& path) {
  return !fails(fault::exists, path) && real_->exists(path);
}

std::unique_ptr<host::readable_file> test_system::open_file(
    const std::string& path, host::sharing others) {
  if (fails(fault::open, path)) return nullptr;
  std::unique_ptr<host::readable_file> file = real_->open_file(path, others);
  if (!file) return nullptr;
  return std::make_unique<test_file>(std::move(file), *this, path);
}

host::listing test_system::list_directory(const std::string& directory,
                                          const visitor& visit) {
  if (fails(fault::list, directory)) return host::listing::refused;
  bool broken = false;
  const auto visit_entry = [&](std::string_view name, host::entry_kind kind) {
    if (fails(fault::list_entry, directory)) {
      broken = true;
      return false;
    }
    return visit(name, kind);
  };
  if (!reverse_listings) {
    const host::listing listing = real_->list_directory(directory, visit_entry);
    return broken ? host::listing::interrupted : listing;
  }
  std::vector<std::pair<std::string, host::entry_kind>> entries;
  const host::listing listing = real_->list_directory(
      directory, [&](std::string_view name, host::entry_kind kind) {
        entries.emplace_back(name, kind);
        return true;
      });
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    if (!visit_entry(entry->first, entry->second)) break;
  return broken ? host::listing::interrupted : listing;
}

host::deletion test_system::delete_file(const std::string& path) {
  if (output_at_deletes) output_at_deletes->push_back(output.size());
  if (fails(fault::remove, path)) return host::deletion::refused;
  if (fails(fault::stays, path)) return host::deletion::marked;
  const bool only_marks = fails(fault::marks, path);
  const host::deletion real = real_->delete_file(path);
  return only_marks && real == host::deletion::gone ? host::deletion::marked
                                                    : real;
}

bool test_system::pending_deletion(const std::string& path) {
  if (!pending.empty() && path.find(pending) != std::string::npos) return true;
  return real_->pending_deletion(path);
}

bool test_system::write_output(std::string_view bytes) {
  if (fails(fault::write, "")) return false;
  output.append(bytes);
  return true;
}

void test_system::pause() { ++pauses; }

bool test_system::fill_random(void* buffer, std::size_t size) {
  return !fails(fault::random, "") && real_->fill_random(buffer, size);
}

std::optional<std::string_view> test_system::to_game_spelling(
    std::string_view name) {
  return real_->to_game_spelling(name);
}

std::optional<std::string_view> test_system::fold_letter_case(
    std::string_view spelling) {
  return real_->fold_letter_case(spelling);
}

}  // namespace trimwell::testbed
