/*
 * Checks how paths are cut and joined, where the client root is found, and what passes as a
 * client. The path tests work on strings alone, while the other two use real directories and the
 * test program's own path. Expected values follow the host's separator, so the same tests hold
 * with either form.
 */
#include "client/client.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/host.h"
#include "testing/capture.h"
#include "testing/fixture.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using testing::client;
using testing::temp_directory;

TEST(RemoveFileSpec, CutsTheLastComponentAndKeepsARootsSeparator) {
  struct example {
    const char* path;
    const char* directory;
  };
  const example windows[] = {
      {"C:\\Games\\Client\\tool.exe", "C:\\Games\\Client"},
      {"D:\\tool.exe", "D:\\"},
      {"C:\\a.b\\c d\\tool.exe", "C:\\a.b\\c d"},
  };
  const example posix[] = {
      {"/games/client/tool", "/games/client"},
      {"/tool", "/"},
      {"/a.b/c d/tool", "/a.b/c d"},
  };
  // Both tables must keep the same length: only then does the conditional yield an array, whose
  // size the loop needs.
  for (const example& e : host::path_separator == '\\' ? windows : posix)
    EXPECT_EQ(host::remove_file_spec(e.path), e.directory) << e.path;
}

TEST(RemoveFileSpec, HandlesPathsLongerThanTheClassicLimit) {
  const std::string sep(1, host::path_separator);
  // Each turn adds 41 characters, so the loop ends after 15 turns at 615, or at 617 with the drive
  // in front.
  std::string directory = host::path_separator == '\\' ? "C:" : "";
  while (directory.size() < 600) directory += sep + std::string(40, 'd');
  EXPECT_EQ(host::remove_file_spec(directory + sep + "tool"), directory);
}

TEST(GamePath, AppendsTheRelativePathInTheHostsForm) {
  const std::string sep(1, host::path_separator);
  EXPECT_EQ(game_path("root", engine_library_path),
            "root" + sep + "system" + sep + "MindPower3D_D8R.dll");
  EXPECT_EQ(game_path("root", effect_model_directory_path),
            "root" + sep + "model" + sep + "effect" + sep);
  // A root directory keeps its separator, so two stand in a row.
  EXPECT_EQ(game_path(sep, scene_effect_table_path),
            sep + sep + "scripts" + sep + "table" + sep + "sceneffectinfo.bin");
}

TEST(FindClientRoot, IsTheDirectoryOfTheRunningProgram) {
  temp_directory elsewhere;
  const fs::path saved = fs::current_path();
  // The root must come from the program's path and not from the working directory, so the two are
  // made to differ. The old one is put back before ASSERT_TRUE, which leaves the test when it
  // fails.
  fs::current_path(elsewhere.path);
  const std::optional<std::string> root = find_client_root();
  fs::current_path(saved);

  ASSERT_TRUE(root && !root->empty());
  EXPECT_NE(root->back(), host::path_separator);
  const fs::path program(host::executable_path().value());
  EXPECT_TRUE(fs::equivalent(*root, program.parent_path()));
}

TEST(CheckClient, PassesOnlyWhenTheEngineLibraryOpensAsAFile) {
  temp_directory with_library, without_library, with_directory;
  testing::make_client(with_library.path, client{});
  testing::make_client(without_library.path, client{.engine_library = false});
  testing::make_client(with_directory.path, client{.engine_library = false});
  // Something stands under the library's name here, but it is a directory, so a check for mere
  // existence would pass it.
  fs::create_directories(testing::engine_library_file(with_directory.path));

  std::string written;
  bool passed, missing, directory;
  {
    // Results are kept and compared after this block, so that a failed expectation's own message
    // cannot end up in the text that must be empty.
    const testing::captured_output output;
    passed = check_client(with_library.path.string());
    missing = check_client(without_library.path.string());
    directory = check_client(with_directory.path.string());
    written = output.text();
  }
  EXPECT_TRUE(passed);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(directory);
  EXPECT_EQ(written, "");
}

}  // namespace
}  // namespace trimwell
