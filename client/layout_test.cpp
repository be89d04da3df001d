/*
 * Checks how the client root, the paths beneath it and the engine library are found, with real
 * temporary folders and a test host. find_game_path takes each component as written where that
 * exists, and otherwise lists the parent folder for a name equal but for letter case, with a link
 * that leads nowhere as the last choice. Since the outcome may hang on the listing, the tests with
 * several spellings run it in both orders.
 */
#include "client/layout.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/fixture.h"
#include "testing/test_system.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using testbed::client;
using testbed::temp_directory;

TEST(FindGamePath, SpellsAPathThatIsNotThereAsItIsWritten) {
  testbed::test_system host;
  testbed::temp_directory root;
  const std::string sep(1, host::path_separator());
  const std::string top = (root.path / "missing").string();
  // Nothing stands under "missing", so neither exists nor a listing of the parent finds a name,
  // and each component is kept as written. Only the '/' signs change to the host's separator.
  EXPECT_EQ(find_game_path(host, top, engine_library_path),
            top + sep + "system" + sep + "MindPower3D_D8R.dll");
  EXPECT_EQ(find_game_path(host, top, effect_model_directory_path),
            top + sep + "model" + sep + "effect" + sep);
  // A root directory keeps its separator, so two stand in a row.
  EXPECT_EQ(
      find_game_path(host, top + sep, scene_effect_table_path),
      top + sep + sep + "scripts" + sep + "table" + sep + "sceneffectinfo.bin");
}

TEST(FindClientRoot, IsTheDirectoryOfTheRunningProgram) {
  temp_directory elsewhere;
  const fs::path saved = fs::current_path();
  // A root taken from the working directory instead of the program's path would now be a different
  // folder.
  fs::current_path(elsewhere.path);
  testbed::test_system host;
  const std::optional<std::string> root = find_client_root(host);
  // Restored before the ASSERT, which can leave the test at once, so that later tests do not start
  // in a temporary folder.
  fs::current_path(saved);

  // Fatal, because the lines below dereference root and call back(), which needs at least one
  // character.
  ASSERT_TRUE(root && !root->empty());
  EXPECT_NE(root->back(), host::path_separator());
  const fs::path program(host.executable_path().value());
  EXPECT_TRUE(fs::equivalent(*root, program.parent_path()));
}

TEST(CheckClient, PassesOnlyWhenTheEngineLibraryOpensAsAFile) {
  temp_directory with_library, without_library, with_directory;
  testbed::make_client(with_library.path, client{});
  testbed::make_client(without_library.path, client{.engine_library = false});
  testbed::make_client(with_directory.path, client{.engine_library = false});
  // A folder at the library's path passes exists, so find_game_path returns that path and only the
  // attempt to open it as a file can turn it down.
  fs::create_directories(testbed::engine_library_file(with_directory.path));

  testbed::test_system host;
  EXPECT_TRUE(check_client(host, with_library.path.string()));
  EXPECT_FALSE(check_client(host, without_library.path.string()));
  EXPECT_FALSE(check_client(host, with_directory.path.string()));
  EXPECT_EQ(host.output, "");
}

TEST(FindGamePath, TakesItsOwnSpellingFirstThenOneThatStandsInAnyOrder) {
  const bool links = testbed::host_makes_links();
  temp_directory probe;
  // Where the file system matches names in any letter case, the tool's own
  // spelling is what it finds.
  fs::create_directory(probe.path / "case");
  // On such a system exists succeeds for "model" where "Model" stands, so no listing is read and
  // the lower-case spelling is kept.
  const bool any_case = fs::exists(probe.path / "CASE");
  const struct {
    const char* what;
    void (*make)(const fs::path& root);
    const char* found;  // where names match in ASCII letter case only
    bool link = false;
  } cases[] = {
      {"nothing", [](const fs::path&) {}, "/model/effect/"},
      {"only in other letter case",
       [](const fs::path& r) {
         fs::create_directories(r / "Model" / "EFFECT");
       },
       "/Model/EFFECT/"},
      {"in both spellings",
       [](const fs::path& r) {
         // The exact spelling exists at both levels, so the others are never considered.
         fs::create_directories(r / "Model" / "EFFECT");
         fs::create_directories(r / "model" / "effect");
         fs::create_directories(r / "MODEL" / "Effect");
       },
       "/model/effect/"},
      {"a name that differs in its first letter",
       [](const fs::path& r) {
         fs::create_directories(r / "yodel" / "effect");
       },
       "/model/effect/"},
      {"a name that differs in its last letter",
       [](const fs::path& r) {
         fs::create_directories(r / "modem" / "effect");
       },
       "/model/effect/"},
      {"a link that leads nowhere beside a folder",
       [](const fs::path& r) {
         // exists follows the link at model and fails, so the root is listed. In whatever order
         // the three come, the links are at most remembered and MODEL, which stands, wins.
         fs::create_directories(r / "MODEL" / "effect");
         fs::create_symlink(r / "nowhere", r / "model");
         fs::create_symlink(r / "nowhere", r / "Model");
       },
       "/MODEL/effect/", true},
      {"only a link that leads nowhere",
       [](const fs::path& r) {
         // Nothing stands, so the remembered link is taken. No folder can be listed through it,
         // and effect keeps its own spelling.
         fs::create_symlink(r / "nowhere", r / "Model");
       },
       "/Model/effect/", true},
  };
  for (const auto& c : cases) {
    if (c.link && !links) continue;
    SCOPED_TRACE(c.what);
    temp_directory root;
    c.make(root.path);
    const std::string top = root.path.string();
    for (const bool reverse : {false, true}) {
      testbed::test_system host;
      host.reverse_listings = reverse;
      EXPECT_EQ(find_game_path(host, top, effect_model_directory_path),
                testbed::game_path(
                    top, any_case ? effect_model_directory_path : c.found))
          << (reverse ? "in the reverse order" : "in the host's order");
    }
  }
}

TEST(FindGamePath, TakesTheFirstOfSeveralInOtherLetterCaseAsTheyAreListed) {
  temp_directory root;
  fs::create_directories(root.path / "Model" / "effect");
  fs::create_directories(root.path / "MODEL" / "effect");
  if (fs::equivalent(root.path / "Model", root.path / "MODEL"))
    GTEST_SKIP() << "the file system holds one name in any letter case";
  const std::string top = root.path.string();
  for (const bool reverse : {false, true}) {
    testbed::test_system host;
    host.reverse_listings = reverse;
    std::string first;
    // The root holds just these two folders and both match, so the first entry listed is the one
    // find_game_path must take. Returning false stops the listing there, which still counts as
    // complete.
    ASSERT_EQ(
        host::list_directory(host, top + host::path_separator(),
                             [&](std::string_view name, host::entry_kind) {
                               first = name;
                               return false;
                             }),
        host::listing::complete);
    EXPECT_EQ(find_game_path(host, top, effect_model_directory_path),
              testbed::game_path(
                  top, std::string("/").append(first).append("/effect/")))
        << (reverse ? "in the reverse order" : "in the host's order");
  }
}

}  // namespace
}  // namespace trimwell
