#include "present/effect_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/test_host.h"
#include "testing/fixture.h"
#include "testing/test_system.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

struct listing {
  std::uint32_t file_count;
  strings names;  // sorted: the host's order is its own
};

// The listing, each name checked against the spelling beside it.
listing list(const fs::path& directory) {
  testbed::test_system host;
  const effect_model_listing listed =
      list_effect_models(host, directory.string() + host::path_separator());
  listing result{listed.file_count, testbed::names_of(listed.files.names())};
  // Must run before the sort: only in the host's order does position i mean the same file in both
  // lists.
  for (std::size_t i = 0; i < result.names.size(); ++i)
    EXPECT_EQ(listed.files.spelling(i), base_name(result.names[i]));
  std::sort(result.names.begin(), result.names.end());
  // Listing must write nothing to the user, even for a missing directory.
  EXPECT_EQ(host.output, "");
  return result;
}

TEST(ListEffectModels, AMissingOrEmptyDirectoryHasNoFiles) {
  testbed::temp_directory top;
  const fs::path empty = top.path / "empty";
  fs::create_directory(empty);
  // The missing directory returns early with a null handle, the empty one is listed without an
  // entry; both must look alike to a caller.
  for (const fs::path& directory : {top.path / "missing", empty}) {
    const listing got = list(directory);
    EXPECT_EQ(got.file_count, 0u);
    EXPECT_TRUE(got.names.empty());
  }
}

// Covers both ways of storing a spelling. "fx" is stored as length 2 of its own name. "\xc9" does
// not begin "\xc3\x89.lgo", so it goes to the separate list at position 0, marked by the top bit.
// The empty spelling is length 0, since every name starts with it.
TEST(ListedFiles, KeepsASpellingOnlyWhereItIsNotTheBaseNamesOwn) {
  listed_files files;
  files.push_back("fx.lgo", "fx");
  files.push_back("\xc3\x89.lgo", "\xc9");
  files.push_back(".lgo", "");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files.name(1), "\xc3\x89.lgo");
  EXPECT_EQ(files.spelling(0), "fx");
  EXPECT_EQ(files.spelling(1), "\xc9");
  EXPECT_EQ(files.spelling(2), "");
}

TEST(ListEffectModels, GivesEveryFileByItsNameAndNoDirectory) {
  testbed::temp_directory directory;
  for (const char* file : {"a.lgo", "a.bak", "notes.txt", "README",
                           "archive.tar.gz", ".lgo", "FX01.lgo", "fx.old.lgo"})
    testbed::write_file(directory.path / file, file);
  for (const char* sub : {"sub.lgo", "sub", "fx02.lgo"})
    fs::create_directory(directory.path / sub);
  // A file one level down would make the count nine if the listing went into subdirectories.
  testbed::write_file(directory.path / "sub.lgo" / "inner.lgo", "");

  const listing got = list(directory.path);

  EXPECT_EQ(got.file_count, 8u);
  // Byte order: the dot sorts before capitals, capitals before small letters, so "a.lgo" also
  // comes before "archive.tar.gz".
  EXPECT_EQ(got.names, (strings{".lgo", "FX01.lgo", "README", "a.bak", "a.lgo",
                                "archive.tar.gz", "fx.old.lgo", "notes.txt"}));
}

TEST(ListEffectModels, HiddenAndReadOnlyFilesCount) {
  testbed::temp_directory directory;
  for (const char* file : {".dot.lgo", "hidden.lgo", "locked.lgo"})
    testbed::write_file(directory.path / file, file);
  // Does nothing on POSIX, where ".dot.lgo" is the hidden file.
  host::set_hidden((directory.path / "hidden.lgo").string());
  fs::permissions(directory.path / "locked.lgo", fs::perms::owner_write,
                  fs::perm_options::remove);

  const listing got = list(directory.path);

  EXPECT_EQ(got.file_count, 3u);
  EXPECT_EQ(got.names, (strings{".dot.lgo", "hidden.lgo", "locked.lgo"}));
}

TEST(ListEffectModels, ALinkCountsAsWhatItLeadsTo) {
  testbed::temp_directory directory;
  // The links get a directory of their own, so that their targets beside it are not counted as
  // well.
  const fs::path models = directory.path / "models";
  testbed::write_file(directory.path / "target.lgo", "");
  fs::create_directory(directory.path / "target");
  fs::create_directory(models);
  // Takes the error instead of an exception; each later link is tried only if those before it
  // worked, so one check at the end covers all three.
  std::error_code refused;
  fs::create_symlink(directory.path / "target.lgo", models / "file.lgo",
                     refused);
  if (!refused)
    fs::create_directory_symlink(directory.path / "target", models / "dir.lgo",
                                 refused);
  if (!refused)
    fs::create_symlink(directory.path / "nowhere", models / "gone.lgo",
                       refused);
  if (refused) GTEST_SKIP() << "the host makes no links: " << refused.message();

  const listing got = list(models);

  // Only the link to a file counts: "dir.lgo" leads to a directory and "gone.lgo" to nothing.
  EXPECT_EQ(got.file_count, 1u);
  EXPECT_EQ(got.names, strings{"file.lgo"});
}

TEST(ListEffectModels, OnPosixANameOutsideAsciiIsCountedAndNothingMore) {
  if (host::path_separator() != '/')
    GTEST_SKIP() << "Windows spells such a name in its code page";
  testbed::temp_directory directory;
  // In UTF-8, and in a code page's bytes: neither tells the game's bytes.
  for (const char* file :
       {"\xc3\x89.lgo", "\xc9.lgo", "fx\xe9.dds", "\x80.lgo", "\x7f.lgo",
        "longer_than_a_word_mod\xc3\xa8le.lgo", "fx.lgo"})
    testbed::write_file(directory.path / file, file);

  const listing got = list(directory.path);

  // All seven are files, but only two are pure ASCII. "\x7f" is the last ASCII byte and "\x80" the
  // first beyond it, so the pair marks the exact border.
  EXPECT_EQ(got.file_count, 7u);
  EXPECT_EQ(got.names, (strings{"fx.lgo", "\x7f.lgo"}));
}

// A host that lists the names given, as a file system might that holds
// names no Windows program can open (Wine shows a Unix name with a
// backslash as it is).
class listing_of : public testbed::test_system {
 public:
  explicit listing_of(strings names) : names_(std::move(names)) {}
  host::opened_directory open_directory(const std::string&) override {
    return {std::make_unique<names_only>(names_), host::listing::complete};
  }

 private:
  class names_only : public testbed::fake_directory {
   public:
    explicit names_only(const strings& names)
        : fake_directory(false), names_(names) {}
    host::listing list(const visitor& visit) override {
      for (const std::string& name : names_)
        if (!visit({name, host::entry_kind::file, 0})) break;
      return host::listing::complete;
    }
    std::unique_ptr<host::readable_file> open_file(std::string_view,
                                                   host::sharing) override {
      return nullptr;
    }

   private:
    const strings& names_;
  };
  strings names_;
};

TEST(ListEffectModels, ANameThatReachesNoEntryOfItsOwnIsCountedAndPassed) {
  const std::string beyond =
      std::string("..") + host::path_separator() + "x.lgo";
  listing_of host({"a.lgo", beyond, "", "b.lgo"});
  const effect_model_listing listed = list_effect_models(host, "dir/");
  EXPECT_EQ(listed.file_count, 4u);
  EXPECT_EQ(testbed::names_of(listed.files.names()),
            (strings{"a.lgo", "b.lgo"}));
}

}  // namespace
}  // namespace trimwell
