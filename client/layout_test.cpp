#include "client/layout.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/fixture.h"
#include "testing/test_system.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using testing::client;
using testing::temp_directory;

TEST(FindGamePath, SpellsAPathThatIsNotThereAsItIsWritten) {
  testing::test_system host;
  testing::temp_directory root;
  const std::string sep(1, host::path_separator);
  const std::string top = (root.path / "missing").string();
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
  fs::current_path(elsewhere.path);
  testing::test_system host;
  const std::optional<std::string> root = find_client_root(host);
  fs::current_path(saved);

  ASSERT_TRUE(root && !root->empty());
  EXPECT_NE(root->back(), host::path_separator);
  const fs::path program(host.executable_path().value());
  EXPECT_TRUE(fs::equivalent(*root, program.parent_path()));
}

TEST(CheckClient, PassesOnlyWhenTheEngineLibraryOpensAsAFile) {
  temp_directory with_library, without_library, with_directory;
  testing::make_client(with_library.path, client{});
  testing::make_client(without_library.path, client{.engine_library = false});
  testing::make_client(with_directory.path, client{.engine_library = false});
  fs::create_directories(testing::engine_library_file(with_directory.path));

  testing::test_system host;
  EXPECT_TRUE(check_client(host, with_library.path.string()));
  EXPECT_FALSE(check_client(host, without_library.path.string()));
  EXPECT_FALSE(check_client(host, with_directory.path.string()));
  EXPECT_EQ(host.output, "");
}

TEST(FindGamePath, TakesEachFolderByItsOwnNameOrInOtherLetterCase) {
  temp_directory root;
  const std::string top = root.path.string();
  testing::test_system host;
  // Nothing there: the path as it is spelt.
  EXPECT_EQ(find_game_path(host, top, effect_model_directory_path),
            testing::game_path(top, effect_model_directory_path));

  fs::create_directories(root.path / "Model" / "EFFECT");
  fs::create_directories(root.path / "model2");
  const std::string found =
      find_game_path(host, top, effect_model_directory_path);
  // On a host whose file names match in any letter case, the own spelling
  // is found at once.
  if (fs::exists(root.path / "model"))
    EXPECT_EQ(found, testing::game_path(top, effect_model_directory_path));
  else
    EXPECT_EQ(found, testing::game_path(top, "/Model/EFFECT/"));
  EXPECT_TRUE(fs::is_directory(found));

  // The own spelling wins where both stand.
  fs::create_directories(root.path / "model" / "effect");
  EXPECT_EQ(find_game_path(host, top, effect_model_directory_path),
            testing::game_path(top, effect_model_directory_path));
}

}  // namespace
}  // namespace trimwell
