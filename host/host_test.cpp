// What the host promises of each kind of entry, on the real file system:
// whether it stands, whether it opens, what a listing calls it, and what a
// delete does to it and to what it leads to.
#include "host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "host/test_host.h"
#include "testing/fixture.h"

namespace trimwell::host {
namespace {

// Deletes the entry of the name in the directory, held open as the tool
// holds it.
deletion delete_in(system& host, const std::filesystem::path& directory,
                   const std::string& name) {
  const opened_directory opened =
      host.open_directory(directory.string() + path_separator());
  return opened.held ? opened.held->delete_file(name) : deletion::refused;
}

namespace fs = std::filesystem;

// An entry named "entry" in a directory, made by make; what it leads to,
// if anything, lies beside that directory. make gives why the host cannot
// make it, or nothing.
struct entry_case {
  const char* what;
  std::optional<std::string> (*make)(const fs::path& entry);
  bool exists, opens;
  std::optional<entry_kind> kind;    // none: the listing does not show it
  bool deleted;                      // the delete's answer
  bool entry_stays;                  // after the delete
  const char* target = nullptr;      // what it leads to, which must stay
  const char* other_case = nullptr;  // looked up in other letter case
};

std::optional<std::string> link_to(const fs::path& target,
                                   const fs::path& entry) {
  std::error_code refused;
  fs::create_symlink(target, entry, refused);
  if (refused) return "the host makes no links: " + refused.message();
  return std::nullopt;
}

std::optional<std::string> read_only_file(const fs::path& path) {
  testbed::write_file(path, "locked");
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
  return std::nullopt;
}

const fs::path outside(const fs::path& entry) {
  return entry.parent_path().parent_path() / "outside";
}

const bool posix = path_separator() == '/';

const entry_case cases[] = {
    {"a file",
     [](const fs::path& e) -> std::optional<std::string> {
       testbed::write_file(e, "file");
       return std::nullopt;
     },
     true, true, entry_kind::file, true, false},
    {"a read-only file", read_only_file, true, true, entry_kind::file, false,
     true},
    {"a directory",
     [](const fs::path& e) -> std::optional<std::string> {
       fs::create_directory(e);
       return std::nullopt;
     },
     true, false, entry_kind::directory, false, true},
    // A link goes as a link where the host can remove it alone; Wine
    // cannot, so Windows keeps it.
    {"a link to a file",
     [](const fs::path& e) {
       testbed::write_file(outside(e) / "file", "file");
       return link_to(outside(e) / "file", e);
     },
     true, true, entry_kind::file, posix, !posix, "file"},
    {"a link to a read-only file",
     [](const fs::path& e) {
       read_only_file(outside(e) / "locked");
       return link_to(outside(e) / "locked", e);
     },
     true, true, entry_kind::file, false, true, "locked"},
    {"a link to a directory",
     [](const fs::path& e) {
       fs::create_directories(outside(e) / "dir");
       return link_to(outside(e) / "dir", e);
     },
     true, false, entry_kind::directory, false, true, "dir"},
    {"a link that leads nowhere",
     [](const fs::path& e) { return link_to(outside(e) / "nowhere", e); },
     false, false, entry_kind::unknown, false, true},
    {"a link loop", [](const fs::path& e) { return link_to(e, e); }, false,
     false, entry_kind::unknown, false, true},
    // Never opened: an open would wait for a writer.
    {"a pipe",
     [](const fs::path& e) -> std::optional<std::string> {
       if (!make_fifo(e.string())) return "the host has no named pipes";
       return std::nullopt;
     },
     true, false, entry_kind::file, true, false},
    // Looked up as "ENTRY": a file system that matches any letter case
    // finds it, but only its own name deletes it.
    {"a file in other letter case",
     [](const fs::path& e) -> std::optional<std::string> {
       testbed::write_file(e, "file");
       return std::nullopt;
     },
     !posix, !posix, std::nullopt, false, true, nullptr, "ENTRY"},
};

TEST(Host, KeepsItsPromisesForEveryKindOfEntry) {
  const std::unique_ptr<system> host = make_system();
  for (const entry_case& c : cases) {
    SCOPED_TRACE(c.what);
    testbed::temp_directory top;
    const fs::path directory = top.path / "dir";
    fs::create_directories(directory);
    fs::create_directories(top.path / "outside");
    const fs::path entry = directory / "entry";
    if (const auto why = c.make(entry)) {
      std::cout << c.what << ": skipped, " << *why << '\n';
      continue;
    }
    const std::string path =
        (directory / (c.other_case ? c.other_case : "entry")).string();

    EXPECT_EQ(host->exists(path), c.exists);
    EXPECT_EQ(host->open_file(path, sharing::others_may_read) != nullptr,
              c.opens);
    std::optional<entry_kind> listed;
    std::size_t entries = 0;  // the one entry alone: no "." nor ".."
    EXPECT_EQ(
        list_directory(*host, directory.string() + path_separator(),
                       [&](std::string_view name, entry_kind kind) {
                         if (name == (c.other_case ? c.other_case : "entry"))
                           listed = kind;
                         ++entries;
                         return true;
                       }),
        listing::complete);
    EXPECT_EQ(listed, c.kind);
    EXPECT_EQ(entries, 1u);
    const testbed::fs::path target =
        c.target ? top.path / "outside" / c.target : fs::path();
    const std::string target_bytes = c.target && fs::is_regular_file(target)
                                         ? testbed::read_file(target)
                                         : "";

    EXPECT_EQ(delete_in(*host, directory, fs::path(path).filename().string()) !=
                  deletion::refused,
              c.deleted);
    EXPECT_EQ(fs::exists(fs::symlink_status(entry)), c.entry_stays);
    if (c.target) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(target)));
      if (fs::is_regular_file(target)) {
        EXPECT_EQ(testbed::read_file(target), target_bytes);
      }
    }
  }
}

TEST(Host, ListsEveryNameButItselfAndItsParent) {
  // Names of one or two characters that begin with a dot are entries.
  const std::unique_ptr<system> host = make_system();
  testbed::temp_directory directory;
  for (const char* name : {".x", "..y", "x", ".xy"})
    testbed::write_file(directory.path / name, name);
  std::vector<std::string> names;
  EXPECT_EQ(list_directory(*host, directory.path.string() + path_separator(),
                           [&](std::string_view name, entry_kind) {
                             names.emplace_back(name);
                             return true;
                           }),
            listing::complete);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"..y", ".x", ".xy", "x"}));
}

TEST(Host, ClosesEveryFileAndListingItOpens) {
  const std::unique_ptr<system> host = make_system();
  testbed::temp_directory top;
  for (int i = 0; i < 5; ++i)
    testbed::write_file(top.path / (std::to_string(i) + ".eff"), "bytes");
  const std::size_t before = count_open_handles();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(list_directory(*host, top.path.string() + path_separator(),
                             [&](std::string_view name, entry_kind) {
                               const std::unique_ptr<readable_file> file =
                                   host->open_file(
                                       (top.path / std::string(name)).string(),
                                       sharing::others_may_read);
                               char buffer[8];
                               EXPECT_TRUE(file && file->read(buffer, 8));
                               return true;
                             }),
              listing::complete);
    EXPECT_EQ(
        list_directory(*host, top.path.string() + path_separator(),
                       [](std::string_view, entry_kind) { return false; }),
        listing::complete);
  }
  EXPECT_EQ(count_open_handles(), before);
}

TEST(Host, AFileWrittenToAfterItOpensIsNoLongerUnchanged) {
  const std::unique_ptr<system> host = make_system();
  testbed::temp_directory top;
  const fs::path file = top.path / "a.eff";
  testbed::write_file(file, "fx03.lgo");
  // Each change gives whether the host let it happen.
  const struct {
    const char* what;
    bool (*change)(const fs::path&);
  } changes[] = {
      {"nothing", [](const fs::path&) { return false; }},
      {"written again at its length",
       [](const fs::path& f) {
         std::fstream out(f, std::ios::binary | std::ios::in | std::ios::out);
         return static_cast<bool>(out.write("fx04.lgo", 8).flush());
       }},
      {"written again with its time put back",
       [](const fs::path& f) {
         const fs::file_time_type modified = fs::last_write_time(f);
         // A tick of the clock since it was made, for its change time.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         std::fstream out(f, std::ios::binary | std::ios::in | std::ios::out);
         if (!out.write("fx05.lgo", 8).flush()) return false;
         out.close();
         fs::last_write_time(f, modified);
         return true;
       }},
      {"cut short and grown back",
       [](const fs::path& f) {
         std::error_code refused;
         fs::resize_file(f, 2, refused);
         if (!refused) fs::resize_file(f, 8, refused);
         return !refused;
       }},
      {"replaced by another file",
       [](const fs::path& f) {
         testbed::write_file(f.parent_path() / "new", "fx04.lgo");
         std::error_code refused;
         fs::rename(f.parent_path() / "new", f, refused);
         return !refused;
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    // Made long ago, so that a change now moves its time whatever the
    // clock's step.
    fs::last_write_time(file,
                        fs::last_write_time(file) - std::chrono::hours(1));
    const std::unique_ptr<readable_file> opened =
        host->open_file(file.string(), sharing::others_may_write);
    ASSERT_NE(opened, nullptr);
    const bool changed = c.change(file);
    EXPECT_EQ(opened->unchanged(), !changed);
  }
}

TEST(Host, FoldsLettersAsItsFileSystemMatchesNames) {
  // UTF-8 pairs: a file named by the second, opened by the first.
  const std::pair<const char*, const char*> pairs[] = {
      {"\xc3\xa9", "\xc3\x89"},  // é, É
      {"\xc3\xbc", "\xc3\x9c"},  // ü, Ü
      {"\xc3\xbf", "\xc5\xb8"},  // ÿ, Ÿ
      {"\xd0\xb6", "\xd0\x96"},  // ж, Ж
      {"e", "\xc3\x89"},         // e, É
      {"\xc3\xa8", "\xc3\x89"},  // è, É
  };
  const std::unique_ptr<system> host = make_system();
  std::size_t tried = 0;
  for (const auto& [opened_by, named] : pairs) {
    SCOPED_TRACE(opened_by);
    testbed::temp_directory top;
    // In UTF-8, as the host takes paths.
    const std::u8string directory = top.path.u8string();
    const std::string in(directory.begin(), directory.end());
    const std::string file = in + path_separator() + named + ".lgo";
    // Wine makes no such name where its Unix locale cannot spell it.
    std::ofstream(to_path(file)) << "model";
    if (!host->exists(file)) continue;
    std::optional<std::string> folds[2];
    for (int i = 0; i < 2; ++i)
      if (const auto spelling =
              host->to_game_spelling(i == 0 ? opened_by : named))
        if (const auto folded = host->fold_letter_case(*spelling))
          folds[i] = std::string(*folded);
    if (!folds[0] || !folds[1]) continue;  // no spelling in this code page
    ++tried;
    const std::string other = in + path_separator() + opened_by + ".lgo";
    EXPECT_EQ(*folds[0] == *folds[1],
              host->open_file(other, sharing::others_may_read) != nullptr);
  }
  if (tried == 0) GTEST_SKIP() << "the host folds no names outside ASCII";
}

// A folder for the cases below that the user without privileges can
// reach: a temporary folder beneath one it may not enter (as made by
// mktemp -d, or in /run/user/<uid>) would fail every case for its own
// reasons. Nothing where the host has no such user, or no such folder.
std::unique_ptr<testbed::temp_directory> reachable_folder(std::string& why) {
  why = "the host has no user to be";
  for (const fs::path& parent :
       {fs::temp_directory_path(), fs::path("/tmp"), fs::path("/var/tmp")}) {
    std::error_code missing;
    if (!fs::is_directory(parent, missing)) continue;
    auto top = std::make_unique<testbed::temp_directory>(parent);
    const std::optional<int> reached = as_unprivileged_user([&] {
      std::error_code refused;
      return fs::is_directory(top->path, refused) ? 0 : 1;
    });
    if (!reached) return nullptr;
    if (*reached == 0) return top;
    why = "no temporary folder that a user without privileges can reach";
  }
  return nullptr;
}

TEST(Host, WithoutPermissionNothingOpensIsListedOrGoes) {
  std::string why;
  const std::unique_ptr<testbed::temp_directory> reachable =
      reachable_folder(why);
  if (!reachable) GTEST_SKIP() << why;
  const testbed::temp_directory& top = *reachable;
  const fs::path locked = top.path / "locked.eff";
  testbed::write_file(locked, "bytes");
  fs::permissions(locked, fs::perms::none);
  const fs::path unlisted = top.path / "unlisted";
  fs::create_directories(unlisted / "inner");
  fs::permissions(unlisted, fs::perms::owner_write | fs::perms::owner_exec |
                                fs::perms::others_exec);
  // Written by no one, its owner either: a user who is no root runs the
  // cases as the owner of all of it.
  const fs::path kept = top.path / "kept";
  testbed::write_file(kept / "model.lgo", "model");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const struct {
    const char* what;
    int (*check)(const fs::path& top);  // 0 when the promise holds
  } cases[] = {
      {"a file that may not be read",
       [](const fs::path& t) {
         return make_system()->open_file((t / "locked.eff").string(),
                                         sharing::others_may_read) == nullptr
                    ? 0
                    : 1;
       }},
      {"a directory that may not be listed",
       [](const fs::path& t) {
         return list_directory(*make_system(),
                               (t / "unlisted").string() + path_separator(),
                               [](std::string_view, entry_kind) {
                                 return true;
                               }) == listing::refused
                    ? 0
                    : 1;
       }},
      {"a directory beneath one that may not be listed",
       [](const fs::path& t) {
         return list_directory(
                    *make_system(),
                    (t / "unlisted" / "inner").string() + path_separator(),
                    [](std::string_view, entry_kind) { return true; }) ==
                        listing::complete
                    ? 0
                    : 1;
       }},
      {"a file in a directory that may not be written",
       [](const fs::path& t) {
         return delete_in(*make_system(), t / "kept", "model.lgo") !=
                        deletion::refused
                    ? 1
                    : 0;
       }},
  };
  for (const auto& c : cases) {
    const std::optional<int> status =
        as_unprivileged_user([&] { return c.check(top.path); });
    if (!status) GTEST_SKIP() << "the host has no user to be";
    EXPECT_EQ(*status, 0) << c.what;
  }
  EXPECT_EQ(testbed::read_file(kept / "model.lgo"), "model");
  // So that the folder goes, whoever made it.
  for (const fs::path& folder : {unlisted, kept})
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace
}  // namespace trimwell::host
