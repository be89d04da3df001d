#include "cleanup/removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "client/client.h"
#include "host/host.h"
#include "testing/capture.h"
#include "testing/fixture.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using views = std::vector<std::string_view>;

TEST(FindUnreferencedModels, KeepsExactlyTheNamesTheTableLacks) {
  const struct {
    const char* what;
    std::vector<std::string_view> referenced, present;
    views unreferenced;
  } cases[] = {
      {"nothing present", {"fx01"}, {}, {}},
      {"a typical run", {"fx01", "fx02"}, {"fx01", "fx02", "fx03"}, {"fx03"}},
      {"all referenced", {"b", "a"}, {"a", "b", "a"}, {}},
      {"an empty table", {}, {"a", "b"}, {"a", "b"}},
      {"repeats kept, in list order",
       {"x"},
       {"fx", "x", "fx", "ab"},
       {"fx", "fx", "ab"}},
      {"duplicates in the table change nothing",
       {"a", "a", "a"},
       {"a", "b"},
       {"b"}},
      {"letter case counts", {"fx01"}, {"FX01", "fx01"}, {"FX01"}},
      {"no trimming", {"fx"}, {"fx ", " fx", "fx"}, {"fx ", " fx"}},
      {"the empty name", {""}, {"", "fx"}, {"fx"}},
      {"the empty name unreferenced", {"fx"}, {""}, {""}},
      {"a prefix is not a match", {"fx0"}, {"fx01", "fx0"}, {"fx01"}},
      {"bytes compared raw",
       {std::string_view("f\0x", 3)},
       {std::string_view("f\0x", 3), "f"},
       {"f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const name_list referenced = make_name_list(c.referenced);
    const name_list present = make_name_list(c.present);
    EXPECT_EQ(find_unreferenced_models(referenced, present), c.unreferenced);
  }
}

TEST(FindUnreferencedModels, FindsEveryNameAmongMany) {
  // Enough names that many share a first slot of the index.
  name_list referenced, present;
  std::set<std::string> table;
  for (int i = 0; i < 6000; ++i) {  // fx_0 to fx_2999, each twice
    const std::string name = "fx_" + std::to_string(i * 7 % 3000);
    append_name(referenced, name);
    table.insert(name);
  }
  views expected;
  for (int i = 0; i < 4000; ++i)
    append_name(present, "fx_" + std::to_string(i));
  for (std::size_t i = 0; i < name_count(present); ++i)
    if (!table.contains(std::string(name_at(present, i))))
      expected.push_back(name_at(present, i));
  ASSERT_EQ(expected.size(), 1000u);
  EXPECT_EQ(find_unreferenced_models(referenced, present), expected);
}

class RemoveUnreferencedModels : public ::testing::Test {
 protected:
  RemoveUnreferencedModels() { fs::create_directories(models); }

  // The report, with the count the phase gives.
  std::string remove(const std::vector<std::string_view>& referenced,
                     const std::vector<std::string_view>& present) {
    const testing::captured_output output;
    const std::uint32_t count = remove_unreferenced_models(
        root.path.string(), make_name_list(referenced),
        make_name_list(present));
    return output.text() + std::to_string(count);
  }

  testing::temp_directory root;
  const fs::path models = testing::effect_model_directory(root.path);
};

TEST_F(RemoveUnreferencedModels, DeletesEachModelOnceAndCountsTheSuccesses) {
  testing::write_file(models / "fx03.lgo", "");
  testing::write_file(models / "fx.old.lgo", "");
  testing::write_file(models / ".lgo", "");
  testing::write_file(models / "fx03.dds", "");
  EXPECT_EQ(remove({"fx01"}, {"fx03", "fx03", "fx.old", "", "gone"}),
            "[ok] Model removed: fx03\n"
            "[error] Can't remove model: fx03\n"
            "[ok] Model removed: fx.old\n"
            "[ok] Model removed: \n"
            "[error] Can't remove model: gone\n"
            "3");
  EXPECT_EQ(testing::read_tree(models),
            (std::map<std::string, std::string>{{"fx03.dds", ""}}));
}

TEST_F(RemoveUnreferencedModels, NeverDeletesADirectoryOrAReadOnlyModel) {
  fs::create_directory(models / "dir.lgo");
  testing::write_file(models / "locked.lgo", "locked");
  fs::permissions(models / "locked.lgo", fs::perms::owner_write,
                  fs::perm_options::remove);
  EXPECT_EQ(remove({"fx"}, {"dir", "locked"}),
            "[error] Can't remove model: dir\n"
            "[error] Can't remove model: locked\n"
            "0");
  EXPECT_TRUE(fs::is_directory(models / "dir.lgo"));
  EXPECT_EQ(testing::read_file(models / "locked.lgo"), "locked");
  EXPECT_EQ(
      fs::status(models / "locked.lgo").permissions() & fs::perms::owner_write,
      fs::perms::none);
}

TEST_F(RemoveUnreferencedModels, DeletesALinkAndNotWhatItLeadsTo) {
  const fs::path target = root.path / "kept.lgo";
  testing::write_file(target, "kept");
  std::error_code refused;
  fs::create_symlink(target, models / "link.lgo", refused);
  if (refused) GTEST_SKIP() << "the host makes no links: " << refused.message();
  EXPECT_EQ(remove({"fx"}, {"link"}), "[ok] Model removed: link\n1");
  EXPECT_FALSE(fs::exists(fs::symlink_status(models / "link.lgo")));
  EXPECT_EQ(testing::read_file(target), "kept");
}

}  // namespace
}  // namespace trimwell
