// The POSIX host's answers to what a real file system seldom shows: each
// test swaps calls of the table for ones that fail as the test needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/posix_calls.h"
#include "references/effect_files.h"
#include "testing/fixture.h"

namespace trimwell::host {
namespace {

namespace fs = std::filesystem;

// What the swapped calls do and what they saw; the calls cannot capture,
// so they share this, which each test starts afresh.
struct script {
  int failures = 0;       // calls to fail before the real ones go on
  int error = 0;          // errno of a failure
  int entries = -1;       // where set, the listing breaks off after these
  // 0 to 6 pick the field that the scripted stat moves on; the test of times in seconds adds it to
  // the seconds instead.
  int change = -1;        // where set, which field of a stat moves on
  bool terminal = false;  // whether standard input is a terminal
  int lstat_error = 0;    // 0: lstat finds something
  // Anything but 0 makes the scripted stat fail with EIO; the value itself is not passed on.
  int stat_result = 0;
  std::vector<std::string> paths;  // the paths the scripted calls took
  std::vector<int> closed;
  // Output gathered by the scripted write. The test of pieces also counts its random pieces by the
  // length of this string.
  std::string written;
  std::vector<termios> settings;  // as tcsetattr took them
  std::string input;              // what standard input gives
  std::string typed_ahead;        // given before input, unless flushed
  std::uint64_t made_up = 0;      // the last number a listing made up
  int listings = 0;               // rewinddir's calls: a listing each
  std::function<void(const char* name)> after_open;  // of an openat
  std::function<void()> at_listing;                  // at each listing
};
// Shared by the whole process, so what one test leaves here the next would see. The fixture clears
// it before each of its tests; a test outside the fixture, or one that runs several cases, has to
// clear or set what it uses itself.
script now;

// Fails while failures last, then lets the real call go.
bool fail_now() {
  // errno is touched only on a failure. With failures at 2 and error at EINTR, two calls return
  // true and the third returns false, failures then being 0.
  if (now.failures == 0) return false;
  --now.failures;
  errno = now.error;
  return true;
}

class PosixHost : public ::testing::Test {
 protected:
  // Starts from the real calls, so whatever a test does not swap acts on the real file system.
  PosixHost() : calls(system_calls()) { now = script{}; }
  // Builds a system afresh from the table as it stands, so a test may swap more calls between two
  // uses. Several tests let the system go at the end of the statement and keep the file or folder
  // it gave, which must therefore work without it.
  std::unique_ptr<system> host() { return make_posix_system(calls); }
  posix_calls calls;
  testbed::temp_directory directory;
};

TEST_F(PosixHost, MakesAgainEveryCallThatASignalInterrupts) {
  const std::string file = (directory.path / "a.eff").string();
  testbed::write_file(file, "bytes");
  now.error = EINTR;
  calls.open = [](const char* path, int flags) {
    return fail_now() ? -1 : system_calls().open(path, flags);
  };
  calls.read = [](int descriptor, void* buffer, std::size_t size) {
    return fail_now() ? -1 : system_calls().read(descriptor, buffer, size);
  };
  calls.write = [](int, const void* bytes, std::size_t size) -> ssize_t {
    // The check comes first, so an interrupted write keeps no bytes: after two interruptions and
    // one success, written holds the line once.
    if (fail_now()) return -1;
    now.written.append(static_cast<const char*>(bytes), size);
    return static_cast<ssize_t>(size);
  };
  calls.getrandom = [](void* buffer, std::size_t size, unsigned) -> ssize_t {
    if (fail_now()) return -1;
    std::memset(buffer, 7, size);
    return static_cast<ssize_t>(size);
  };

  // Two opens fail with EINTR and the third reaches the file. Each step sets its own count just
  // before the call it tests, and has to use it up, or the rest would fall on the next scripted
  // call.
  now.failures = 2;
  const std::unique_ptr<readable_file> opened =
      host()->open_file(file, sharing::others_may_read);
  ASSERT_NE(opened, nullptr);
  now.failures = 3;
  char buffer[16];
  EXPECT_EQ(opened->read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "bytes");

  now.failures = 2;
  EXPECT_TRUE(host()->write_output("line\n"));
  EXPECT_EQ(now.written, "line\n");

  now.failures = 2;
  unsigned char random[8] = {};
  EXPECT_TRUE(host()->fill_random(random, sizeof random));
  // The last byte shows that the buffer was filled to its end.
  EXPECT_EQ(random[7], 7);
}

TEST_F(PosixHost, TakesAFileOnTheLowestDescriptorWhateverErrnoStillSays) {
  const std::string file = (directory.path / "a.eff").string();
  testbed::write_file(file, "bytes");
  // With standard input closed, the file takes descriptor 0; an errno
  // left from before is no failure of that open.
  calls.open = [](const char* path, int flags) {
    const int descriptor = system_calls().open(path, flags);
    // The open has worked, and errno alone speaks of an interruption. A host that looked at errno
    // without first seeing -1 would open the file again and again, leaving a descriptor behind
    // each time.
    errno = EINTR;
    return descriptor;
  };
  // A copy to put standard input back from. It is checked before the close, since without it
  // nothing could be restored.
  const int input = dup(0);
  ASSERT_GE(input, 0);
  close(0);
  std::unique_ptr<readable_file> opened =
      host()->open_file(file, sharing::others_may_read);
  // Zeroed, so that after 5 bytes are read the other 3 end the string for the comparison below.
  char buffer[8] = {};
  const bool read = opened && opened->read(buffer, sizeof buffer) == 5u;
  opened.reset();
  // Closed with the file, not left open beside another.
  const bool closed = fcntl(0, F_GETFD) == -1;
  // dup2 replaces whatever is on descriptor 0, so whether the file had left it open had to be
  // asked before this.
  dup2(input, 0);
  close(input);
  EXPECT_TRUE(read);
  EXPECT_TRUE(closed);
  EXPECT_EQ(std::string(buffer), "bytes");
}

TEST_F(PosixHost, WritesAndFillsInPiecesUntilAllIsDone) {
  calls.write = [](int, const void* bytes, std::size_t size) -> ssize_t {
    // The line has 15 bytes, so a host that goes on from where the last write stopped makes five
    // writes of 3. One that started over would repeat "a l".
    const auto part = std::min<std::size_t>(size, 3);
    now.written.append(static_cast<const char*>(bytes), part);
    return static_cast<ssize_t>(part);
  };
  calls.getrandom = [](void* buffer, std::size_t size, unsigned) -> ssize_t {
    // 3 bytes, then one at a time.
    const auto part = std::min<std::size_t>(size, now.written.empty() ? 3 : 1);
    // Each piece is filled with its own number. The first call finds written empty and gives three
    // bytes of 1; the next five give one byte each, 2 to 6, which makes eight bytes in six calls.
    // A piece put in the wrong place would show in the order.
    std::memset(buffer, static_cast<int>(now.written.size() + 1), part);
    now.written += '.';
    return static_cast<ssize_t>(part);
  };
  EXPECT_TRUE(host()->write_output("a line of text\n"));
  EXPECT_EQ(now.written, "a line of text\n");
  // From here written serves as the count of pieces. With the 15 bytes of the line left in it, the
  // first piece would be a single byte of 16.
  now.written.clear();
  unsigned char random[8] = {};
  EXPECT_TRUE(host()->fill_random(random, sizeof random));
  EXPECT_EQ(std::vector<unsigned char>(random, random + 8),
            (std::vector<unsigned char>{1, 1, 1, 2, 3, 4, 5, 6}));
}

TEST_F(PosixHost, GivesUpOnAWriteOrARandomSourceThatGivesNothing) {
  // Nothing written is no interruption, whatever errno still says.
  calls.write = [](int, const void*, std::size_t) -> ssize_t {
    // A retry decided by errno alone would never end here, since each call returns 0 and sets
    // EINTR again.
    errno = EINTR;
    return 0;
  };
  EXPECT_FALSE(host()->write_output("x"));
  calls.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = EPIPE;
    return -1;
  };
  EXPECT_FALSE(host()->write_output("x"));
  // One byte at a time is slow, not nothing.
  calls.write = [](int, const void* bytes, std::size_t) -> ssize_t {
    // Takes one byte of however many are offered, so "xyz" needs three calls, each beginning one
    // byte further on.
    now.written += *static_cast<const char*>(bytes);
    return 1;
  };
  EXPECT_TRUE(host()->write_output("xyz"));
  EXPECT_EQ(now.written, "xyz");
  calls.getrandom = [](void*, std::size_t, unsigned) -> ssize_t {
    errno = ENOSYS;
    return -1;
  };
  unsigned char random[4];
  EXPECT_FALSE(host()->fill_random(random, sizeof random));
  calls.getrandom = [](void*, std::size_t, unsigned) -> ssize_t {
    // The same trap for the random source: 0 bytes with EINTR set must end the fill with false,
    // not start a retry.
    errno = EINTR;
    return 0;
  };
  EXPECT_FALSE(host()->fill_random(random, sizeof random));
}

TEST_F(PosixHost, AReadThatFailsGivesNothingAndAFileThatCannotBeToldIsClosed) {
  const std::string file = (directory.path / "a.eff").string();
  testbed::write_file(file, "bytes");
  calls.read = [](int, void*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  // Notes the descriptor and still closes it, so the test counts real closes.
  calls.close = [](int descriptor) {
    now.closed.push_back(descriptor);
    return system_calls().close(descriptor);
  };
  {
    // The file lives only in this block, so that its destructor has made the one close by the time
    // the count is checked.
    const std::unique_ptr<readable_file> opened =
        host()->open_file(file, sharing::others_may_write);
    ASSERT_NE(opened, nullptr);
    char buffer[8];
    EXPECT_EQ(opened->read(buffer, sizeof buffer), std::nullopt);
  }
  EXPECT_EQ(now.closed.size(), 1u);

  // The descriptor is already open when its status is asked for. On this failure open_file has to
  // close it before giving nullptr, which is the second close.
  calls.fstat = [](int, struct stat*) {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(host()->open_file(file, sharing::others_may_write), nullptr);
  EXPECT_EQ(now.closed.size(), 2u);
}

TEST_F(PosixHost, AListingThatBreaksOffIsToldFromOneThatEnds) {
  for (const char* name : {"a", "b", "c"})
    testbed::write_file(directory.path / name, "");
  calls.readdir = [](DIR* dir) -> dirent* {
    for (;;) {
      dirent* const entry = system_calls().readdir(dir);
      // "." and ".." pass uncounted, because a file system may list them anywhere among the names
      // and the number of names given would then vary.
      if (!entry || std::strcmp(entry->d_name, ".") == 0 ||
          std::strcmp(entry->d_name, "..") == 0 || now.entries < 0)
        return entry;
      // With entries at 1, the first name is returned and the count falls to 0; the next call
      // fails and leaves it at -1, which makes later calls real again.
      if (now.entries-- == 0) {
        // readdir gives nullptr both at the end and on an error. Only errno tells them apart, so
        // the host has to clear it before the call and look at it after.
        errno = EIO;
        return nullptr;
      }
      return entry;
    }
  };
  // Gives the outcome with the number of names handed on. Names given before a break stay given,
  // so a caller knows only from the outcome that the list is short.
  const auto list = [&](int entries) {
    now.entries = entries;
    std::vector<std::string> names;
    const listing outcome =
        list_directory(*host(), directory.path.string() + "/",
                       [&](std::string_view name, entry_kind) {
                         names.emplace_back(name);
                         return true;
                       });
    return std::pair(outcome, names.size());
  };
  EXPECT_EQ(list(1), std::pair(listing::interrupted, std::size_t{1}));
  EXPECT_EQ(list(0), std::pair(listing::interrupted, std::size_t{0}));
  EXPECT_EQ(list(-1), std::pair(listing::complete, std::size_t{3}));
}

TEST_F(PosixHost, WhereEntriesComeWithoutTheirKindEachIsLookedAt) {
  // As a file system that gives no entry types lists them.
  testbed::write_file(directory.path / "file", "");
  fs::create_directory(directory.path / "folder");
  calls.readdir = [](DIR* dir) -> dirent* {
    dirent* const entry = system_calls().readdir(dir);
    // Changes the entry in place, so the host gets the real name with its kind struck out and has
    // to ask for the status to tell a file from a folder.
    if (entry) entry->d_type = DT_UNKNOWN;
    return entry;
  };
  std::map<std::string, entry_kind> kinds;
  EXPECT_EQ(list_directory(*host(), directory.path.string() + "/",
                           [&](std::string_view name, entry_kind kind) {
                             kinds[std::string(name)] = kind;
                             return true;
                           }),
            listing::complete);
  EXPECT_EQ(kinds, (std::map<std::string, entry_kind>{
                       {"file", entry_kind::file},
                       {"folder", entry_kind::directory}}));
}

TEST_F(PosixHost, AListingsMadeUpNumbersNeitherStopNorHideASwap) {
  // As FAT and exFAT drivers list, with a number made up for each entry
  // of each listing, and FUSE ones, with one number for every entry.
  const fs::path effect = directory.path / "effect";
  testbed::write_file(effect / "a.eff", "fx01.lgo");
  testbed::write_file(effect / "b.eff", "fx02.lgo");
  const std::string elsewhere = (directory.path / "elsewhere").string();
  const std::string a = (effect / "a.eff").string();
  // The rename gives the name a.eff to another file in one step, while a descriptor opened before
  // still reads the old bytes. The new file is written in the same temporary folder because a
  // rename cannot cross file systems.
  const auto put_over_a = [&] {
    testbed::write_file(elsewhere, "other bytes");
    ASSERT_EQ(::rename(elsewhere.c_str(), a.c_str()), 0);
  };
  calls.rewinddir = [](DIR* dir) {
    // Runs before the count goes up, so it sees 0 at the first listing and 1 at the second. The
    // last case thus swaps the file as the second listing begins.
    if (now.at_listing) now.at_listing();
    ++now.listings;
    system_calls().rewinddir(dir);
  };
  calls.openat = [](int at, const char* name, int flags) {
    const int opened = system_calls().openat(at, name, flags);
    // Runs once the real open has its descriptor, so a swap made here leaves the host holding the
    // old file while the name already leads to the new one.
    if (now.after_open) now.after_open(name);
    return opened;
  };
  const struct {
    const char* what;
    bool one_number;
    std::function<void(const char*)> after_open;
    std::function<void()> at_listing;
    // True where both files must be read; otherwise the read has to fail and name a.eff.
    bool read;
  } cases[] = {
      {"made up for each listing", false, nullptr, nullptr, true},
      {"one for every entry", true, nullptr, nullptr, true},
      {"a file put in a's place right after its open", false,
       [&](const char* name) {
         if (std::string_view(name) == "a.eff") put_over_a();
       },
       nullptr, false},
      {"a file put in a's place after the reads", true, nullptr,
       [&] {
         if (now.listings == 1) put_over_a();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared before the hooks are set, as the other order would wipe them. The count of listings
    // also has to start at 0 for the last case to swap at the right moment.
    now = script{};
    now.after_open = c.after_open;
    now.at_listing = c.at_listing;
    // A swap in an earlier case leaves other bytes in a.eff, so each case writes its contents
    // again.
    testbed::write_file(a, "fx01.lgo");
    calls.readdir = c.one_number ? [](DIR* dir) -> dirent* {
      dirent* const entry = system_calls().readdir(dir);
      if (entry) entry->d_ino = 4294967295;
      return entry;
    }
    : [](DIR* dir) -> dirent* {
        dirent* const entry = system_calls().readdir(dir);
        // The count runs on from one listing to the next, so the same file has another number the
        // second time. A host that compared the numbers of two listings would see a swap where
        // there was none.
        if (entry) entry->d_ino = ++now.made_up;
        return entry;
      };
    const name_list list = make_name_list({"fx01", "fx02"});
    model_reference_search search(list, {});
    const std::optional<failure> failed =
        read_effect_files(*host(), effect.string() + "/", search, {});
    if (c.read) {
      EXPECT_EQ(failed, std::nullopt);
      // Each file holds one of the two names, so finding both means that both files were read.
      EXPECT_TRUE(search.named(0) && search.named(1));
    } else {
      EXPECT_EQ(failed, (failure{failure_kind::cannot_read_file, a}));
    }
  }
}

TEST_F(PosixHost, AFolderThatDoesNotOpenIsMissingOnlyWhereNothingStands) {
  // What lstat answers decides: the folder is missing only on ENOENT or ENOTDIR from it. The
  // open's own error cannot decide, since ENOENT from the open goes with missing in the first row
  // but with refused in the third and the last.
  const struct {
    const char* what;
    int open_error, lstat_error;  // lstat_error 0: something stands
    listing outcome;
  } cases[] = {
      {"nothing there", ENOENT, ENOENT, listing::missing},
      {"a file above it", ENOTDIR, ENOTDIR, listing::missing},
      {"a link that leads nowhere", ENOENT, 0, listing::refused},
      {"a file", ENOTDIR, 0, listing::refused},
      {"a link loop", ELOOP, 0, listing::refused},
      {"no permission", EACCES, 0, listing::refused},
      {"no permission above it", EACCES, EACCES, listing::refused},
      {"nothing there, looked at without permission", ENOENT, EACCES,
       listing::refused},
  };
  calls.open = [](const char*, int) {
    errno = now.error;
    return -1;
  };
  calls.lstat = [](const char* path, struct stat* status) {
    now.paths.emplace_back(path);
    // The root is sure to exist, and here it matters only that something stands, not what.
    if (now.lstat_error == 0) return system_calls().lstat("/", status);
    errno = now.lstat_error;
    return -1;
  };
  for (const auto& c : cases) {
    now.error = c.open_error;
    now.lstat_error = c.lstat_error;
    now.paths.clear();
    EXPECT_EQ(list_directory(*host(), "/client/effect/",
                             [](std::string_view, entry_kind) {
                               ADD_FAILURE() << "an entry";
                               return true;
                             }),
              c.outcome)
        << c.what;
    // The path is looked at without its last slash. With the slash, lstat would follow a link, and
    // one that leads nowhere would look like nothing at all.
    EXPECT_EQ(now.paths, std::vector<std::string>{"/client/effect"}) << c.what;
  }
}

TEST_F(PosixHost, AFileIsUnchangedOnlyWhileItsPathLeadsToItAsItWas) {
  const std::string file = (directory.path / "a.eff").string();
  testbed::write_file(file, "bytes");
  calls.stat = [](const char* path, struct stat* status) {
    const int result = system_calls().stat(path, status);
    if (now.stat_result != 0) {
      errno = EIO;
      return -1;
    }
    // The change a case makes, on the file's real status.
    switch (now.change) {
      case 0:
        ++status->st_dev;
        break;
      case 1:
        ++status->st_ino;
        break;
      case 2:
        ++status->st_size;
        break;
      case 3:
        ++status->st_mtim.tv_sec;
        break;
      case 4:
        ++status->st_mtim.tv_nsec;
        break;
      case 5:
        ++status->st_ctim.tv_sec;
        break;
      case 6:
        ++status->st_ctim.tv_nsec;
        break;
    }
    return result;
  };
  const std::unique_ptr<readable_file> opened =
      host()->open_file(file, sharing::others_may_read);
  ASSERT_NE(opened, nullptr);
  // True while nothing is moved, so that each false below can be put down to the one field that
  // changed.
  EXPECT_TRUE(opened->unchanged());
  // The loop counts in now.change itself, because the scripted stat reads it there. Device, inode,
  // size and both parts of the two times are moved one at a time, each by one.
  for (now.change = 0; now.change <= 6; ++now.change)
    EXPECT_FALSE(opened->unchanged()) << "change " << now.change;
  now.change = -1;
  now.stat_result = -1;
  EXPECT_FALSE(opened->unchanged());
}

TEST_F(PosixHost, TimesThatDifferInTheirSecondsAloneAreToldApart) {
  // FAT drives keep no part of a second: a file written again a second
  // later at its length differs in its times' seconds alone.
  testbed::write_file(directory.path / "a.eff", "bytes");
  calls.fstatat = [](int folder, const char* name, struct stat* status,
                     int flags) {
    const int result = system_calls().fstatat(folder, name, status, flags);
    // The seconds are 1000 for change 0 and 1001 for change 1, with no nanoseconds in either. A
    // host that kept only the nanoseconds would see two equal times.
    status->st_mtim = {.tv_sec = 1000 + now.change, .tv_nsec = 0};
    status->st_ctim = status->st_mtim;
    return result;
  };
  const opened_directory opened =
      host()->open_directory(directory.path.string() + "/");
  ASSERT_NE(opened.held, nullptr);
  now.change = 0;
  const std::optional<entry_look> before = opened.held->look_at("a.eff");
  now.change = 1;
  const std::optional<entry_look> after = opened.held->look_at("a.eff");
  ASSERT_TRUE(before && after);
  EXPECT_NE(before->state.written, after->state.written);
  EXPECT_NE(before->state.changed, after->state.changed);
}

TEST_F(PosixHost, AFileOpenedInAFolderIsUnchangedUntilItsNameLeadsElsewhere) {
  testbed::write_file(directory.path / "a.eff", "bytes");
  const opened_directory opened =
      host()->open_directory(directory.path.string() + "/");
  ASSERT_NE(opened.held, nullptr);
  const std::unique_ptr<readable_file> file =
      opened.held->open_file("a.eff", sharing::others_may_read);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->unchanged());
  // It has the same bytes and length as a.eff and is made while that still stands, so the two
  // cannot share an inode number. Neither contents nor size could tell them apart.
  testbed::write_file(directory.path / "b.eff", "bytes");
  fs::rename(directory.path / "b.eff", directory.path / "a.eff");
  EXPECT_FALSE(file->unchanged());
}

TEST_F(PosixHost, AsksForTheExecutablesPathAgainWhenItFillsTheRoom) {
  calls.readlink = [](const char*, char* buffer, std::size_t size) -> ssize_t {
    // Keeps the room offered at each call, as text, to show how the host enlarges its buffer.
    now.paths.emplace_back(std::to_string(size));
    const std::string path = "/" + std::string(299, 'p');
    // readlink cuts a long path to the room without saying so. 300 bytes into 256 give 256, which
    // may be cut; into 512 they give 300, known to be whole because room is left.
    const std::size_t length = std::min(size, path.size());
    std::memcpy(buffer, path.data(), length);
    return static_cast<ssize_t>(length);
  };
  EXPECT_EQ(host()->executable_path(), "/" + std::string(299, 'p'));
  EXPECT_EQ(now.paths, (std::vector<std::string>{"256", "512"}));
  // No path, or an empty one: the tool cannot tell where it stands, and
  // must not take the file system's root for its client.
  calls.readlink = [](const char*, char*, std::size_t) -> ssize_t {
    errno = ENOENT;
    return -1;
  };
  EXPECT_EQ(host()->executable_path(), std::nullopt);
  calls.readlink = [](const char*, char*, std::size_t) -> ssize_t { return 0; };
  EXPECT_EQ(host()->executable_path(), std::nullopt);
}

TEST_F(PosixHost, DeletesNothingThatItCannotLookAt) {
  const std::string file = (directory.path / "fx.lgo").string();
  testbed::write_file(file, "model");
  calls.fstatat = [](int, const char*, struct stat*, int) {
    errno = EACCES;
    return -1;
  };
  // Claims success without deleting anything, so a host that went on to delete would show it both
  // in its answer and in the paths kept.
  calls.unlinkat = [](int, const char* name, int) {
    now.paths.emplace_back(name);
    return 0;
  };
  const opened_directory opened =
      host()->open_directory(directory.path.string() + "/");
  ASSERT_NE(opened.held, nullptr);
  EXPECT_EQ(opened.held->delete_file("fx.lgo"), deletion::refused);
  EXPECT_TRUE(now.paths.empty());
}

TEST_F(PosixHost, PausesForOneKeyUnshownOnATerminalAndEndsTheLineAfterIt) {
  // Keys typed ahead are there before the pause; input comes after it.
  const struct {
    const char* what;
    bool terminal;
    std::string typed_ahead, input;
    std::string output, left_ahead;
  } cases[] = {
      {"a key on a terminal", true, "", "x",
       "Press any key to continue . . . \n", ""},
      {"a key from a pipe", false, "", "x",
       "Press any key to continue . . . \n", ""},
      {"input at its end", false, "", "", "Press any key to continue . . . ",
       ""},
      // Dropped: the key that ends the pause is one pressed after the
      // report.
      {"keys typed ahead on a terminal", true, "ab", "x",
       "Press any key to continue . . . \n", ""},
      // A pipe's bytes are all its own.
      {"bytes ahead on a pipe", false, "ab", "x",
       "Press any key to continue . . . \n", "b"},
  };
  calls.tcgetattr = [](int, termios* settings) {
    if (!now.terminal) {
      errno = ENOTTY;
      return -1;
    }
    *settings = termios{};
    settings->c_lflag = ICANON | ECHO | ISIG;
    // Values that a read of one key cannot use, so a host that changed the flags but left these
    // alone would fail below.
    settings->c_cc[VMIN] = 9;
    settings->c_cc[VTIME] = 9;
    return 0;
  };
  calls.tcsetattr = [](int, int, const termios* settings) {
    now.settings.push_back(*settings);
    return 0;
  };
  calls.tcflush = [](int, int queue) {
    // The scripted tcsetattr drops nothing, so only this flush removes keys typed ahead. It would
    // empty a pipe's bytes too, and the "b" left in the last case shows that the host does not
    // flush a pipe.
    if (queue == TCIFLUSH) now.typed_ahead.clear();
    return 0;
  };
  calls.read = [](int, void* buffer, std::size_t) -> ssize_t {
    // Bytes typed ahead go first. In the last case one read takes "a", leaving "b" and all of
    // input.
    std::string& from = now.typed_ahead.empty() ? now.input : now.typed_ahead;
    if (from.empty()) {
      // At the end of input, with an error number left from before.
      errno = EINTR;
      return 0;
    }
    *static_cast<char*>(buffer) = from[0];
    from.erase(0, 1);
    return 1;
  };
  calls.write = [](int, const void* bytes, std::size_t size) -> ssize_t {
    now.written.append(static_cast<const char*>(bytes), size);
    return static_cast<ssize_t>(size);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    now = script{};
    now.terminal = c.terminal;
    now.input = c.input;
    now.typed_ahead = c.typed_ahead;
    host()->pause();
    EXPECT_EQ(now.written, c.output);
    EXPECT_EQ(now.typed_ahead, c.left_ahead);
    // Only the pipe with bytes ahead keeps its "x", as its pause ended on "a". On the terminal
    // with "ab" ahead the flush drops both, and "x" has to end the pause.
    EXPECT_EQ(now.input, c.typed_ahead.empty() || c.terminal ? "" : "x");
    if (!c.terminal) {
      EXPECT_TRUE(now.settings.empty());
      continue;
    }
    // One key, not a line, and not shown; then the terminal as it was.
    ASSERT_EQ(now.settings.size(), 2u);
    // Without ICANON a key arrives before Enter is pressed, and without ECHO it is not shown. ISIG
    // stays, so the interrupt key still works during the pause.
    EXPECT_EQ(now.settings[0].c_lflag, static_cast<tcflag_t>(ISIG));
    EXPECT_EQ(now.settings[0].c_cc[VMIN], 1);
    EXPECT_EQ(now.settings[0].c_cc[VTIME], 0);
    EXPECT_EQ(now.settings[1].c_lflag,
              static_cast<tcflag_t>(ICANON | ECHO | ISIG));
  }
}

}  // namespace
}  // namespace trimwell::host

namespace trimwell::host {
namespace {

// Standard input as a parent may leave it, non-blocking: the pause still
// waits for the key, which comes a moment after it begins.
TEST(StandardInput, LeftNonBlockingThePauseStillWaitsForAKey) {
  const auto pipe_ends = [](int ends[2]) { return ::pipe(ends) == 0; };
  const auto terminal_ends = [](int ends[2]) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test's
    // process.
    const int main_end = posix_openpt(O_RDWR | O_NOCTTY);
    if (main_end < 0 || grantpt(main_end) != 0 || unlockpt(main_end) != 0)
      return false;
    const int other = ::open(ptsname(main_end), O_RDWR | O_NOCTTY);
    if (other < 0) return false;
    ends[0] = other;     // read by the pause
    ends[1] = main_end;  // typed into
    return true;
  };
  const struct {
    const char* what;
    bool (*make)(int ends[2]);
  } cases[] = {{"a pipe", pipe_ends}, {"a terminal", terminal_ends}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    if (!c.make(ends)) {
      std::cout << c.what << ": skipped, the host makes none\n";
      continue;
    }
    // The flag belongs to the open file, which the copy on standard input shares. It makes the
    // pause's reads non-blocking, and the read of ends[0] after the pause as well.
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    const int input = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    posix_calls calls = system_calls();
    calls.write = [](int, const void*, std::size_t size) -> ssize_t {
      return static_cast<ssize_t>(size);
    };
    std::atomic<bool> typed = false;
    std::thread typist([&] {
      // Gives the pause time to find the input empty first; one that gave up there would return
      // before the key is typed.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Set before the key is written. The key may end the pause at once, and in the other order
      // the main thread could still find false.
      typed = true;
      (void)!::write(ends[1], "k", 1);
    });
    make_posix_system(calls)->pause();
    // Taken before the join, after which typed would be true whether or not the pause had waited.
    const bool waited = typed;
    typist.join();
    dup2(input, STDIN_FILENO);
    close(input);
    char left;
    // The join has made sure that the key was written. Left in the pipe, it would be read here and
    // give 1; an empty pipe whose other end is still open gives -1 at once, which is why ends[1]
    // is closed only afterwards.
    const ssize_t more = ::read(ends[0], &left, 1);
    close(ends[0]);
    close(ends[1]);
    EXPECT_TRUE(waited);
    EXPECT_EQ(more, -1);  // the key was taken
  }
}

}  // namespace
}  // namespace trimwell::host

namespace trimwell::host {
namespace {

// What the swapped calls of the pause do: each read's answer in turn, and
// how often the pause waited for input.
struct pause_script {
  std::vector<int> reads;  // > 0: a key; 0: the end; < 0: that errno
  // The index of the next answer, and so also the number of answers used.
  std::size_t next = 0;
  int polls = 0;
  int poll_error = 0;  // where set, each wait fails so
};
pause_script waiting;

TEST(StandardInput, ThePauseWaitsWhereInputHasNoKeyYetAndOnlyThere) {
  posix_calls calls = system_calls();
  calls.tcgetattr = [](int, termios*) {
    errno = ENOTTY;
    return -1;
  };
  calls.write = [](int, const void*, std::size_t size) -> ssize_t {
    return static_cast<ssize_t>(size);
  };
  calls.read = [](int, void* buffer, std::size_t) -> ssize_t {
    // Past the end of the list each read gives 0, the end of input, and next no longer moves.
    const int answer =
        waiting.next < waiting.reads.size() ? waiting.reads[waiting.next++] : 0;
    if (answer < 0) {
      errno = -answer;
      return -1;
    }
    if (answer > 0) *static_cast<char*>(buffer) = 'k';
    return answer > 0 ? 1 : 0;
  };
  calls.poll = [](pollfd*, nfds_t, int milliseconds) {
    EXPECT_EQ(milliseconds, -1);  // for as long as it takes
    ++waiting.polls;
    // 1 is poll's count of ready descriptors, which sends the pause back to read the next answer.
    if (waiting.poll_error == 0) return 1;
    errno = waiting.poll_error;
    return -1;
  };
  // Only a read that finds no key yet leads to a wait. In the third case two reads fail, each
  // followed by a wait, and the third takes the key: 3 reads and 2 waits. An interrupted read or
  // wait leads to another read, while other errors end the pause although a key comes next in the
  // list.
  const struct {
    const char* what;
    std::vector<int> reads;
    int poll_error;
    std::size_t reads_made;
    int polls;
  } cases[] = {
      {"a key at once", {1}, 0, 1, 0},
      {"interrupted, then a key", {-EINTR, 1}, 0, 2, 0},
      {"no key yet, twice, then one", {-EAGAIN, -EWOULDBLOCK, 1}, 0, 3, 2},
      {"a wait that is interrupted", {-EAGAIN, 1}, EINTR, 2, 1},
      {"a wait that fails", {-EAGAIN, 1}, EBADF, 1, 1},
      {"input that fails", {-EIO, 1}, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    waiting = pause_script{.reads = c.reads, .poll_error = c.poll_error};
    make_posix_system(calls)->pause();
    EXPECT_EQ(waiting.next, c.reads_made);
    EXPECT_EQ(waiting.polls, c.polls);
  }
}

TEST(PosixLocale, TellsWhatTheLocalePrints) {
  const std::unique_ptr<system> host = make_system();  // takes LC_ALL
  // Copied into a string, because a later setlocale may overwrite the text that this one points
  // to.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8";
  const struct {
    std::string_view bytes;
    // The length of the first character alone, so an "x" after it does not change the 2. It is 0
    // where the bytes begin with nothing printable, as when only the first byte of a character is
    // there. The null byte is given with its length, since a literal alone would make an empty
    // view.
    std::size_t length;
  } cases[] = {
      {"\xc3\xa9", 2},
      {"\xc3\xa9x", 2},
      {"\xe2\x82\xac", 3},
      {"\xc2\x9b", 0},
      {"\xc3", 0},
      {"\xff", 0},
      {std::string_view("\0", 1), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host->printable_length(c.bytes), c.length) << c.bytes;
  // The locale belongs to the whole process, so later tests would otherwise run in this one.
  std::setlocale(LC_CTYPE, before.c_str());
}

TEST(PosixFolder, OnTheLowestDescriptorOrOneThatCannotBeListedIsClosed) {
  testbed::temp_directory directory;
  testbed::write_file(directory.path / "a.eff", "bytes");
  const std::string folder = directory.path.string() + "/";
  // With standard input closed, the folder takes descriptor 0.
  {
    const int input = dup(0);
    close(0);
    const opened_directory opened = make_system()->open_directory(folder);
    std::size_t entries = 0;
    if (opened.held)
      static_cast<void>(opened.held->list(
          [&](const directory_entry&) { return ++entries > 0; }));
    dup2(input, 0);
    close(input);
    EXPECT_EQ(entries, 1u);
  }
  // A descriptor whose listing cannot start is closed again.
  posix_calls calls = system_calls();
  // fdopendir takes over the descriptor only when it succeeds, so after this failure it is still
  // the host's to close.
  calls.fdopendir = [](int) -> DIR* {
    errno = ENOMEM;
    return nullptr;
  };
  calls.close = [](int descriptor) {
    ++now.failures;  // here: the closes
    return system_calls().close(descriptor);
  };
  // No fixture clears the script here, and the count of closes would start from whatever an
  // earlier test left.
  now = script{};
  const opened_directory refused =
      make_posix_system(calls)->open_directory(folder);
  EXPECT_EQ(refused.held, nullptr);
  EXPECT_EQ(refused.status, listing::refused);
  // Exactly one: with none the descriptor would leak, and a second close could hit a number that
  // has since been given to another file.
  EXPECT_EQ(now.failures, 1);
}

}  // namespace
}  // namespace trimwell::host
