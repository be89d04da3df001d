#include "cleanup/removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "client/layout.h"
#include "testing/fixture.h"
#include "testing/test_system.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using views = std::vector<std::string_view>;
using strings = std::vector<std::string>;

TEST(FindUnreferencedModels, KeepsExactlyTheNamesTheTableLacks) {
  const struct {
    const char* what;
    views referenced, present;
    strings unreferenced;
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
      {"ASCII letter case aside",
       {"fx01", "Glow"},
       {"FX01", "fx01", "GLOW", "glow2"},
       {"glow2"}},
      {"other bytes exactly",
       {"\xc9t\xe9"},
       {"\xe9t\xe9", "\xc9T\xe9"},
       {"\xe9t\xe9"}},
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
    EXPECT_EQ(testing::names_of(find_unreferenced_models(
                  make_name_list(c.referenced), make_name_list(c.present))),
              c.unreferenced);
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
  strings expected;
  for (int i = 0; i < 4000; ++i)
    append_name(present, "FX_" + std::to_string(i));
  for (int i = 3000; i < 4000; ++i)
    expected.push_back("FX_" + std::to_string(i));
  EXPECT_EQ(testing::names_of(find_unreferenced_models(referenced, present)),
            expected);
}

TEST(NamesSomething, OnlyATableWithANameOfSomeBytes) {
  EXPECT_FALSE(names_something(make_name_list({})));
  EXPECT_FALSE(names_something(make_name_list({"", "", ""})));
  EXPECT_TRUE(names_something(make_name_list({"", "x"})));
}

class RemoveModels : public ::testing::Test {
 protected:
  RemoveModels() { fs::create_directories(models); }

  // The report, with the count the phase gives, when the effect files
  // hold effect_bytes.
  std::string remove(const views& unreferenced,
                     const std::string& effect_bytes = "") {
    const name_list names = make_name_list(unreferenced);
    model_reference_search search(names);
    search.feed(effect_bytes);
    testing::test_system host;
    report report(host);
    const std::uint32_t count = remove_models(
        host, report,
        testing::game_path(root.path.string(), effect_model_directory_path),
        names, search);
    return host.output + std::to_string(count);
  }

  testing::temp_directory root;
  const fs::path models = testing::effect_model_directory(root.path);
};

TEST_F(RemoveModels, DeletesEachModelOnceAndCountsTheSuccesses) {
  testing::write_file(models / "fx03.lgo", "");
  testing::write_file(models / "fx.old.lgo", "");
  testing::write_file(models / "fx03.dds", "");
  testing::write_file(models / "kept.lgo", "");
  EXPECT_EQ(remove({"fx03", "fx03", "fx.old", "gone", "kept"}, "KEPT.lgo"),
            "[ok] Model removed: fx03\n"
            "[error] Can't remove model: fx03\n"
            "[ok] Model removed: fx.old\n"
            "[error] Can't remove model: gone\n"
            "2");
  EXPECT_EQ(
      testing::read_tree(models),
      (std::map<std::string, std::string>{{"fx03.dds", ""}, {"kept.lgo", ""}}));
}

TEST_F(RemoveModels, NeverDeletesADirectoryOrAReadOnlyModel) {
  fs::create_directory(models / "dir.lgo");
  testing::write_file(models / "locked.lgo", "locked");
  fs::permissions(models / "locked.lgo", fs::perms::owner_write,
                  fs::perm_options::remove);
  EXPECT_EQ(remove({"dir", "locked"}),
            "[error] Can't remove model: dir\n"
            "[error] Can't remove model: locked\n"
            "0");
  EXPECT_TRUE(fs::is_directory(models / "dir.lgo"));
  EXPECT_EQ(testing::read_file(models / "locked.lgo"), "locked");
  EXPECT_EQ(
      fs::status(models / "locked.lgo").permissions() & fs::perms::owner_write,
      fs::perms::none);
}

TEST_F(RemoveModels, DeletesALinkAndNotWhatItLeadsTo) {
  const fs::path target = root.path / "kept.lgo";
  testing::write_file(target, "kept");
  std::error_code refused;
  fs::create_symlink(target, models / "link.lgo", refused);
  if (refused) GTEST_SKIP() << "the host makes no links: " << refused.message();
  EXPECT_EQ(remove({"link"}), "[ok] Model removed: link\n1");
  EXPECT_FALSE(fs::exists(fs::symlink_status(models / "link.lgo")));
  EXPECT_EQ(testing::read_file(target), "kept");
}

}  // namespace
}  // namespace trimwell
