/*
 * Checks which files a table of names leaves unnamed, how effect files spare some of those, and
 * that deleting models tells each result as it is on disk. The selection tests work in memory: a
 * listing and a table go in, and the files picked are compared as names and spellings. The removal
 * tests write real files to a temporary model folder and run remove_models on a test host whose
 * fault rules make deletes, listings or single looks go wrong. The results then pass through the
 * report, so that its text, the count, the calls made and the files left can be compared.
 */
#include "cleanup/removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "client/layout.h"
#include "report/report.h"
#include "testing/fixture.h"
#include "testing/test_system.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using views = std::vector<std::string_view>;
using strings = std::vector<std::string>;

// A listing of files named by the base names given and ".lgo", whose game
// spellings are those base names.
listed_files listed_as(const views& spellings) {
  // Each push_back takes the exact file name first and the spelling to look up second, so "fx01"
  // gives fx01.lgo and fx01. Repeated and empty spellings go in as given, which the cases about
  // repeats and empty names count on.
  listed_files listed;
  for (const std::string_view spelling : spellings)
    listed.push_back(std::string(spelling) + ".lgo", spelling);
  return listed;
}

// Copies the names out in the order of the selection, so that a comparison covers order and
// repeats as well as content.
strings names_of(const listed_selection& files) {
  strings names;
  for (std::size_t i = 0; i < files.size(); ++i)
    names.emplace_back(files.name(i));
  return names;
}

strings spellings_of(const listed_selection& files) {
  strings spellings;
  for (std::size_t i = 0; i < files.size(); ++i)
    spellings.emplace_back(files.spelling(i));
  return spellings;
}

// The base names of the files that nothing in the table names, checked
// against the exact names that stand beside them.
strings unreferenced(const views& referenced, const views& present,
                     const hash_key& key = {}) {
  const listed_files listed = listed_as(present);
  // The table is a temporary that ends with this statement, while found is read below, so the
  // selection must not refer to the table.
  const listed_selection found =
      find_not_in_table(make_name_list(referenced), listed, key);
  const strings spellings = spellings_of(found);
  strings names;
  for (const std::string& spelling : spellings)
    names.push_back(spelling + ".lgo");
  // A spelling "fx03" must stand beside the name "fx03.lgo"; a selection that mixed up its indexes
  // would fail here even where the spellings alone look right.
  EXPECT_EQ(names_of(found), names);
  return spellings;
}

// Each row gives the table, the listing and what must be left. Only A to Z fold: with \xc9t\xe9 in
// the table, \xc9T\xe9 matches, since only the t differs, while \xe9t\xe9 is left because its
// first byte is another one. The result follows the listing, so fx, x, fx, ab less x gives fx, fx,
// ab.
TEST(FindNotInTable, KeepsExactlyTheNamesTheTableLacks) {
  const struct {
    const char* what;
    // Names that hold a zero byte need an explicit length in the rows below: a plain literal would
    // end at that byte and turn "f\0x" into "f", the very name it must be told from.
    views referenced, present;
    strings unreferenced;
  } cases[] = {
      {"nothing present", {"fx01"}, {}, {}},
      {"a typical run", {"fx01", "fx02"}, {"fx01", "fx02", "fx03"}, {"fx03"}},
      {"all referenced", {"b", "a"}, {"a", "b", "a"}, {}},
      // Whether such a table may condemn them is the run's to say.
      {"an empty table", {}, {"a", "b"}, {"a", "b"}},
      {"a table of empty names", {"", ""}, {"", "fx"}, {"fx"}},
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
      {"the empty name", {"", "x"}, {"", "fx"}, {"fx"}},
      {"the empty name unreferenced", {"fx"}, {""}, {""}},
      {"a prefix is not a match", {"fx0"}, {"fx01", "fx0"}, {"fx01"}},
      {"bytes compared raw",
       {std::string_view("f\0x", 3)},
       {std::string_view("f\0x", 3), "f"},
       {"f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unreferenced(c.referenced, c.present), c.unreferenced);
  }
}

TEST(FindNotInTable, FindsEveryNameAmongManyWhateverTheKey) {
  // Enough names that many share a first slot of the index.
  std::vector<std::string> table, present;
  // 7 and 3000 share no factor, so i * 7 % 3000 takes each value once in every 3000 steps, out of
  // order: i = 428 gives 2996 and i = 429 gives 3.
  for (int i = 0; i < 6000; ++i)  // fx_0 to fx_2999, each twice
    table.push_back("fx_" + std::to_string(i * 7 % 3000));
  strings expected;
  // The upper-case prefix makes each match depend on letter folding. FX_0 to FX_2999 are in the
  // table, so the 1000 names from FX_3000 on must be left, in the order of the listing.
  for (int i = 0; i < 4000; ++i) present.push_back("FX_" + std::to_string(i));
  for (int i = 3000; i < 4000; ++i)
    expected.push_back("FX_" + std::to_string(i));
  // The key must have no effect on the outcome, so both keys are held to the same list.
  for (const hash_key key : {hash_key{}, hash_key{0x9e3779b97f4a7c15, 42}}) {
    // The views point into the strings of table and present, so both vectors must be full by now:
    // a later push_back could move the strings and leave the views dangling.
    EXPECT_EQ(unreferenced(views(table.begin(), table.end()),
                           views(present.begin(), present.end()), key),
              expected);
  }
}

TEST(FindNotInTable, LooksUpTheSpellingAndKeepsTheExactName) {
  // As Windows spells É in code page 1252.
  listed_files listed;
  // The name is the two-byte UTF-8 form and the spelling the single byte 0xC9. A table that holds
  // 0xC9 can match only by the spelling, while the file is still returned under its UTF-8 name.
  listed.push_back("\xc3\x89.lgo", "\xc9");
  listed.push_back("fx.lgo", "fx");
  const listed_selection named =
      find_not_in_table(make_name_list({"\xc9"}), listed, {});
  EXPECT_EQ(names_of(named), strings{"fx.lgo"});
  // This table names neither file, so both come back, each name still paired with its own
  // spelling.
  const listed_selection unnamed =
      find_not_in_table(make_name_list({"x"}), listed, {});
  EXPECT_EQ(names_of(unnamed), (strings{"\xc3\x89.lgo", "fx.lgo"}));
  EXPECT_EQ(spellings_of(unnamed), (strings{"\xc9", "fx"}));
}

TEST(FindNotInTable, NamesOutsideAsciiMatchAsTheFileSystemFoldsThem) {
  listed_files listed;
  for (const char* spelling : {"\xc9t\xc9", "\xe8te", "fx", "\x81\xe9"})
    listed.push_back(std::string(spelling) + ".lgo", spelling);
  // Under Latin-1 the first three listed names differ from a table name in letter case alone: 0xC9
  // and 0xE9 are É and é, 0xC8 and 0xE8 are È and è.
  const name_list table =
      make_name_list({"\xe9T\xe9", "\xc8TE", "FX", "\x81\xc9", "other\xe9"});
  const testbed::latin1_letter_case latin1;
  // \x81\xe9 must be left although the table holds \x81\xc9, while 0xC9 and 0xE9 do match in the
  // first name. So the folding cannot go byte by byte without regard to the name the byte stands
  // in.
  EXPECT_EQ(names_of(find_not_in_table(table, listed, {}, latin1)),
            strings{"\x81\xe9.lgo"});
  // Where the file system tells bytes apart, only A to Z fold.
  EXPECT_EQ(names_of(find_not_in_table(table, listed, {})),
            (strings{"\xc9t\xc9.lgo", "\xe8te.lgo", "\x81\xe9.lgo"}));
}

// Empty names count for nothing, however many there are: three of them are treated like a table
// with no entries.
TEST(NamesSomething, OnlyATableWithANameOfSomeBytes) {
  EXPECT_FALSE(names_something(make_name_list({})));
  EXPECT_FALSE(names_something(make_name_list({"", "", ""})));
  EXPECT_TRUE(names_something(make_name_list({"", "x"})));
}

// The table takes out kept.dds, KEPT.lgo and fx05.lgo, as Kept and fx05 match in any letter case.
// Of the two left, the effect file names fx04.lgo, which matches fx04.LGO, so fx03.lgo alone is
// unused.
TEST(FindUnusedFiles, LeavesOutWhatTheTableOrAnEffectFileNames) {
  listed_files listed;
  for (const auto& [name, spelling] : {std::pair{"kept.dds", "kept"},
                                       {"fx03.lgo", "fx03"},
                                       {"KEPT.lgo", "KEPT"},
                                       {"fx04.LGO", "fx04"},
                                       {"fx05.lgo", "fx05"}})
    listed.push_back(name, spelling);
  const name_list table = make_name_list({"Kept", "fx05"});
  std::size_t reads = 0;
  // The callback plays the part of reading the effect files: it feeds their bytes to the search it
  // is given and returns nullopt on success, or the failure that stopped it.
  const unused_files unused = find_unused_files(
      table, listed, {}, bytes_only, {},
      [&](model_reference_search& search) -> std::optional<failure> {
        ++reads;
        // The search is for what the table leaves: fx05 is named twice.
        search.feed(testbed::effect_file({"fx04.lgo", "fx05.lgo"}));
        return std::nullopt;
      });
  // The table leaves two candidates, yet the callback must run once for them all, not once for
  // each.
  EXPECT_EQ(reads, 1u);
  EXPECT_FALSE(unused.unread);
  EXPECT_EQ(names_of(unused.files), strings{"fx03.lgo"});
}

// The table does not name fx03, but an effect file that could not be read might. So a failure
// empties the whole selection and is handed back in unread, instead of leaving what the table
// alone suggests.
TEST(FindUnusedFiles, NothingGoesWhereTheEffectFilesCannotBeRead) {
  const listed_files listed = listed_as({"fx03", "fx04"});
  const failure why{failure_kind::cannot_read_file, "effect/a.eff"};
  const unused_files unused = find_unused_files(
      make_name_list({"fx04"}), listed, {}, bytes_only, {},
      [&](model_reference_search&) -> std::optional<failure> { return why; });
  EXPECT_TRUE(unused.files.empty());
  EXPECT_EQ(unused.unread, why);
}

TEST(FindUnusedFiles, NothingGoesNorIsReadWhereTheTableTellsNothingMore) {
  const listed_files listed = listed_as({"fx03", "FX04"});
  // A table that names every file, and one that names nothing, which
  // would leave every file unnamed.
  for (const name_list& table :
       {make_name_list({"fx04", "fx03"}), make_name_list({"", ""})}) {
    // Only the callback sets this, so false afterwards shows that the effect files were not asked
    // for.
    bool read = false;
    const unused_files unused = find_unused_files(
        table, listed, {}, bytes_only, {},
        [&](model_reference_search&) -> std::optional<failure> {
          read = true;
          return std::nullopt;
        });
    EXPECT_FALSE(read);
    EXPECT_FALSE(unused.unread);
    EXPECT_TRUE(unused.files.empty());
  }
}

// The last four bytes must be .lgo, with A to Z folded. A bare ".lgo" passes with nothing before
// it, while a trailing space, a further extension or a byte outside ASCII in place of the l fails.
TEST(IsModel, OnlyANameThatEndsInLgoInAnyLetterCase) {
  for (const std::string_view name :
       {"fx.lgo", "FX.LGO", "fx.Lgo", ".lgo", "a.b.lgo"})
    EXPECT_TRUE(is_model(name)) << name;
  for (const std::string_view name :
       {"fx.lg", "fx.lgo.bak", "fxlgo", "lgo", "", "fx.lgo ", "fx.\xcbgo"})
    EXPECT_FALSE(is_model(name)) << name;
}

// Gives each test a fresh model folder. A test writes files to models, calls remove() and compares
// its text, then looks at counts and at the folder. Cases looped within one test share that
// folder, so they empty it and create it again between rounds.
class RemoveModels : public ::testing::Test {
 protected:
  RemoveModels() { fs::create_directories(models); }

  // The report, with the count the phase gives; the calls made, by kind.
  std::string remove(const views& file_names,
                     std::vector<testbed::fault_rule> faults = {},
                     const std::string& pending = "", bool reverse = false) {
    // The host lives for this one call, so faults and counts start afresh each time; only the
    // folder on disk carries over.
    testbed::test_system host("", std::move(faults));
    host.pending = pending;
    host.reverse_listings = reverse;
    report report(host);
    const std::unique_ptr<host::directory> directory =
        host.open_directory(model_directory()).held;
    // Opening the directory counts as a listing too, so the counts start again here and hold only
    // what comes after it.
    host.counts.clear();
    const name_list listed = make_name_list(file_names);
    const removal removed = remove_models(*directory, listed);
    EXPECT_FALSE(removed.ran_out);
    const std::uint32_t count = report.model_removals(listed, removed.results);
    counts = host.counts;
    // The count follows the last line break, so an expected text that ends in "\n3" means three
    // models told removed.
    return host.output + std::to_string(count);
  }

  std::string model_directory() const {
    return testbed::game_path(root.path.string(), effect_model_directory_path);
  }

  // The calls made in the latest remove(), copied out because its host is gone once it returns.
  std::map<testbed::fault, unsigned> counts;

  // Must stay declared before models, whose initializer reads root.path: members are initialized
  // in the order of their declaration.
  testbed::temp_directory root;
  const fs::path models = testbed::effect_model_directory(root.path);
};

TEST_F(RemoveModels, DeletesEachModelByItsNameAndCountsTheSuccesses) {
  // Each file holds its own name, so the tree read back below shows that no file took the place of
  // another.
  for (const char* file : {"fx03.lgo", "fx.old.lgo", "fx03.dds", "FX05.LGO",
                           "fx06.lgo", "kept.lgo"})
    testbed::write_file(models / file, file);
  // Each request gives one line, in order, with its last extension dropped. The second fx03.lgo
  // fails because the first took the file, fx03.dds because it is no model, and "fx06" although
  // fx06.lgo stands, since no extension is added for it. The successes are fx03, fx.old and FX05,
  // hence 3.
  EXPECT_EQ(remove({"fx03.dds", "fx03.lgo", "fx03.lgo", "fx.old.lgo",
                    "gone.lgo", "FX05.LGO", "fx06"}),
            "[error] Can't remove model: fx03\n"
            "[ok] Model removed: fx03\n"
            "[error] Can't remove model: fx03\n"
            "[ok] Model removed: fx.old\n"
            "[error] Can't remove model: gone\n"
            "[ok] Model removed: FX05\n"
            "[error] Can't remove model: fx06\n"
            "3");
  EXPECT_EQ(testbed::read_tree(models),
            (std::map<std::string, std::string>{{"fx03.dds", "fx03.dds"},
                                                {"fx06.lgo", "fx06.lgo"},
                                                {"kept.lgo", "kept.lgo"}}));
}

TEST_F(RemoveModels, OnlyAModelThatIsGoneIsToldRemoved) {
  using testbed::fault;
  // Each case deletes fx05, fx03, fx04 and fx02, in that order; the host
  // tells at once or only marks them (as Windows does), and fx04 stays, as
  // under Wine in a folder the player may not change.
  const testbed::fault_rule fx04_stays{.kind = fault::stays, .text = "fx04"};
  // Having no text, this rule is not tied to one file: each delete only marks, and what went must
  // be confirmed afterwards.
  const testbed::fault_rule all_marked{.kind = fault::marks, .onward = true};
  const std::string three_of_four =
      "[ok] Model removed: fx05\n[ok] Model removed: fx03\n"
      "[error] Can't remove model: fx04\n[ok] Model removed: fx02\n3";
  const struct {
    const char* what;
    std::vector<testbed::fault_rule> faults;
    std::string pending;  // held open elsewhere, and marked
    std::string report;
    // One listing confirms all the files in doubt, and a look at a single file is the fallback.
    // Where the listing breaks off at its first entry, none of the four is reached, hence 1
    // listing and 4 looks. A single doubtful file still costs the one listing, as the first row
    // shows.
    unsigned listings, looks;  // of the folder, and at single files
  } cases[] = {
      {"told at once but one", {fx04_stays}, "", three_of_four, 1, 0},
      {"only marked, then one listing for them all",
       {fx04_stays, all_marked},
       "",
       three_of_four,
       1,
       0},
      {"a listing that breaks off: a look at each one it did not reach",
       {fx04_stays, all_marked, {.kind = fault::list_entry, .call = 1}},
       "",
       three_of_four,
       1,
       4},
      {"one that another program holds, marked: gone once it lets go",
       {fx04_stays, all_marked},
       "fx04",
       "[ok] Model removed: fx05\n[ok] Model removed: fx03\n"
       "[ok] Model removed: fx04\n[ok] Model removed: fx02\n4",
       1,
       0},
      {"the last two stay",
       {{.kind = fault::stays, .text = "fx02"},
        {.kind = fault::stays, .text = "fx04"},
        all_marked},
       "",
       "[ok] Model removed: fx05\n[ok] Model removed: fx03\n"
       "[error] Can't remove model: fx04\n[error] Can't remove model: fx02\n2",
       1,
       0},
      {"none marked: no listing",
       {{.kind = fault::remove, .onward = true}},
       "",
       "[error] Can't remove model: fx05\n[error] Can't remove model: fx03\n"
       "[error] Can't remove model: fx04\n[error] Can't remove model: fx02\n0",
       0,
       0},
  };
  // The folder listed both ways: no order of its names may matter.
  for (const bool reverse : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(reverse);
      for (const char* file : {"fx02.lgo", "fx03.lgo", "fx04.lgo", "fx05.lgo"})
        testbed::write_file(models / file, file);
      EXPECT_EQ(remove({"fx05.lgo", "fx03.lgo", "fx04.lgo", "fx02.lgo"},
                       c.faults, c.pending, reverse),
                c.report);
      // The calls are held fixed as well as the text: a removal that looked at each file singly
      // could print the same report and would fail here.
      EXPECT_EQ(counts[fault::list], c.listings);
      EXPECT_EQ(counts[fault::exists], c.looks);
      // What stays is what the report says stays, but for the one held
      // elsewhere, which goes once that program lets go.
      for (const std::string file : {"fx02", "fx03", "fx04", "fx05"}) {
        const bool told_gone =
            c.report.find("[ok] Model removed: " + file) != std::string::npos;
        // For three_of_four this asks that fx04 exists and the other three do not. In the row with
        // a pending file, fx04 is told removed yet still exists here, which the second half of the
        // condition allows.
        EXPECT_EQ(fs::exists(models / (file + ".lgo")),
                  !told_gone || file == c.pending)
            << file;
      }
      // Leftovers such as fx04 must not reach the next round, and the folder has to stand again
      // before files are written to it.
      fs::remove_all(models);
      fs::create_directories(models);
    }
}

TEST_F(RemoveModels, TheConfirmingListingTellsNamesApartByEveryByte) {
  using testbed::fault;
  // Marked, as on Windows: one of each pair stays, beside one that went
  // whose name differs from it only past its first 8 bytes, only in its
  // length, only in its first byte, or only in its ninth.
  const views names = {"model_fx_a.lgo", "model_fx_b.lgo", "fx.lgo",
                       "fx.lgo.lgo",     "amodel.lgo",     "bmodel.lgo",
                       "model_fx1.lgo",  "model_fx2.lgo"};
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    for (const std::string_view name : names)
      testbed::write_file(models / std::string(name), "model");
    // Each of the four texts fits just one of the eight names; "fx.lgo" would fit two, so the
    // longer "fx.lgo.lgo" is used. Taking one of a pair for the other would change a line:
    // model_fx_a and model_fx_b, for one, share nine bytes and differ in the tenth. One of each
    // pair goes, so the count is 4.
    EXPECT_EQ(remove(names,
                     {{.kind = fault::stays, .text = "model_fx_a"},
                      {.kind = fault::stays, .text = "fx.lgo.lgo"},
                      {.kind = fault::stays, .text = "amodel"},
                      {.kind = fault::stays, .text = "model_fx1"},
                      {.kind = fault::marks, .onward = true}},
                     "", reverse),
              "[error] Can't remove model: model_fx_a\n"
              "[ok] Model removed: model_fx_b\n[ok] Model removed: fx\n"
              "[error] Can't remove model: fx.lgo\n"
              "[error] Can't remove model: amodel\n"
              "[ok] Model removed: bmodel\n"
              "[error] Can't remove model: model_fx1\n"
              "[ok] Model removed: model_fx2\n4");
    fs::remove_all(models);
    fs::create_directories(models);
  }
}

TEST_F(RemoveModels, MemoryRunningOutStillTellsWhatWentAllocatingNoMore) {
  using testbed::fault;
  // Builds a rule that throws at the given call of its kind instead of giving a wrong answer. A
  // text ties it to calls about that file.
  const auto runs_out = [](fault kind, unsigned call, std::string text = "") {
    testbed::fault_rule rule{
        .kind = kind, .text = std::move(text), .call = call};
    rule.throws = true;
    return rule;
  };
  const struct {
    const char* what;
    std::vector<testbed::fault_rule> faults;
    std::string report;
    // In the first row the third delete throws, so there is no line for fx03 or notes, but fx01
    // and fx02 were already marked and still have to be settled by a look each.
    bool ends;       // the removal ends with std::bad_alloc
    // notes.txt is no model and is never marked, so three looks are enough in the other rows. A
    // look that throws is counted too.
    unsigned looks;  // at single files: no listing to confirm them
  } cases[] = {
      {"in the third delete: what went is told, then the run stops",
       {runs_out(fault::remove, 3)},
       "[ok] Model removed: fx01\n[ok] Model removed: fx02\n",
       true,
       2},
      // The listing opened the directory first: the second is this one.
      {"for the listing that confirms them: each marked one is looked at",
       {runs_out(fault::list, 2)},
       "[ok] Model removed: fx01\n[ok] Model removed: fx02\n"
       "[ok] Model removed: fx03\n[error] Can't remove model: notes\n3",
       false,
       3},
      {"for a look too: that one is not known to be gone",
       {runs_out(fault::list, 2), runs_out(fault::exists, 1, "fx02")},
       "[ok] Model removed: fx01\n[error] Can't remove model: fx02\n"
       "[ok] Model removed: fx03\n[error] Can't remove model: notes\n2",
       false,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* file : {"fx01.lgo", "fx02.lgo", "fx03.lgo", "notes.txt"})
      testbed::write_file(models / file, file);
    std::vector<testbed::fault_rule> faults = {
        {.kind = fault::marks, .onward = true}};
    faults.insert(faults.end(), c.faults.begin(), c.faults.end());
    testbed::test_system host("", faults);
    report report(host);
    // Unlike in remove(), the counts are not cleared after this, so the opening is listing 1 and
    // the confirming one listing 2, as the rules above number them.
    const std::unique_ptr<host::directory> directory =
        host.open_directory(model_directory()).held;
    const name_list names =
        make_name_list({"fx01.lgo", "fx02.lgo", "fx03.lgo", "notes.txt"});
    const removal removed = remove_models(*directory, names);
    EXPECT_EQ(removed.ran_out, c.ends);
    const std::uint32_t count = report.model_removals(names, removed.results);
    // The first row expects text that ends at a line break, so the count is added only where the
    // run came to its end.
    if (!c.ends) host.output += std::to_string(count);
    EXPECT_EQ(host.output, c.report);
    // The delete of fx03.lgo is the one that throws in the first row, so the file stands there and
    // in no other row.
    EXPECT_EQ(fs::exists(models / "fx03.lgo"), c.ends);
    EXPECT_TRUE(fs::exists(models / "notes.txt"));
    EXPECT_EQ(host.counts[fault::exists], c.looks);
    fs::remove_all(models);
    fs::create_directories(models);
  }
}

TEST_F(RemoveModels, NeverDeletesADirectoryOrAReadOnlyModel) {
  // The name alone would pass as a model's, so the directory has to be refused for what it is.
  fs::create_directory(models / "dir.lgo");
  testbed::write_file(models / "locked.lgo", "locked");
  fs::permissions(models / "locked.lgo", fs::perms::owner_write,
                  fs::perm_options::remove);
  EXPECT_EQ(remove({"dir.lgo", "locked.lgo"}),
            "[error] Can't remove model: dir\n"
            "[error] Can't remove model: locked\n"
            "0");
  EXPECT_TRUE(fs::is_directory(models / "dir.lgo"));
  EXPECT_EQ(testbed::read_file(models / "locked.lgo"), "locked");
  // A removal that lifted the write protection and then failed would leave the content as it was,
  // so the permissions are checked apart.
  EXPECT_EQ(
      fs::status(models / "locked.lgo").permissions() & fs::perms::owner_write,
      fs::perms::none);
}

TEST_F(RemoveModels, DeletesALinkAndNotWhatItLeadsTo) {
  const fs::path target = root.path / "kept.lgo";
  testbed::write_file(target, "kept");
  std::error_code refused;
  // With an error_code, a host that refuses links leads to a skip and not to an exception that
  // fails the test.
  fs::create_symlink(target, models / "link.lgo", refused);
  if (refused) GTEST_SKIP() << "the host makes no links: " << refused.message();
  EXPECT_EQ(remove({"link.lgo"}), "[ok] Model removed: link\n1");
  // symlink_status looks at the link itself. Plain exists would follow it, and would also say
  // false if the link were left and its target gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(models / "link.lgo")));
  EXPECT_EQ(testbed::read_file(target), "kept");
}

}  // namespace
}  // namespace trimwell
