// Runs the built tool as a player would: copied into a client tree, started
// with standard input at end of file, its report and the tree compared
// exactly afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/layout.h"
#include "driver/run.h"
#include "host/test_host.h"
#include "testing/fixture.h"
#include "testing/test_system.h"
#include "testing/tool_run.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using testbed::client;
using testbed::effect_file;
using testbed::records;
using testbed::run_result;
using testbed::run_tool;
using testbed::temp_directory;
using tree = std::map<std::string, std::string>;

// The report the player sees: the lines, each ended the host's way, then
// the host's pause.
std::string report(const std::vector<std::string>& lines) {
  // Asked of the host once and kept, since many reports in one test program end with the same
  // pause.
  static const std::string pause = host::pause_output();
  std::string text;
  // Each line gets its own end, so an empty string in the list stands for a blank line. The pause
  // follows the last line end directly and has none of its own added here.
  for (const std::string& line : lines) text += line + host::line_end;
  return text + pause;
}

// Paths as the tool shows them: its root and the relative path in the
// host's form.
std::string table_path(const fs::path& root) {
  return testbed::game_path(root.string(), scene_effect_table_path);
}

// The trailing space belongs to the line. Reports are compared byte for byte, and the result, such
// as "2 objects read!", is expected on a line of its own below this one.
std::string reading_line(const fs::path& root) {
  return "Reading file: " + table_path(root) + " . . . ";
}

std::string listing_line(const fs::path& root) {
  return "Reading directory: " +
         testbed::game_path(root.string(), effect_model_directory_path) +
         " . . . ";
}

const std::string banner_1 = "Trimwell by Quarnby from Harrowmere";
const std::string banner_2 = "Version 1.0 (05.05.2018)";
const std::string not_a_client =
    "[error] Please place the program in the root directory of the game "
    "client!";

// The lines of the typical run in a demo client at root, and its whole
// report.
std::vector<std::string> typical_lines(const fs::path& root) {
  // These lines hold the numbers that many tests lean on: the demo client has two records and four
  // files in its model folder, and fx03 is the one model to go. A change to the demo client has to
  // be matched here. The trailing space in "4 files found! " is compared too.
  return {banner_1,
          banner_2,
          "",
          reading_line(root),
          "2 objects read!",
          listing_line(root),
          "4 files found! ",
          "[ok] Model removed: fx03",
          "1 files removed!"};
}

// Root is the path as the report should show it, which need not be a folder that exists: the tests
// of names with control bytes pass the altered spelling here.
std::string typical_report(const fs::path& root) {
  return report(typical_lines(root));
}

TEST(ClientCheck, WithoutTheEngineLibraryTheRunStopsAndTouchesNothing) {
  const auto cases = {"missing", "directory", "pipe"};
  // Each entry is turned into a std::string so that the comparisons below look at the text and not
  // at pointers.
  for (const std::string how : cases) {
    SCOPED_TRACE(how);
    temp_directory root;
    client layout = testbed::demo_client();
    // Leaves the library's place empty. The "missing" case runs with just that, and the other two
    // put something there that is not a regular file.
    layout.engine_library = false;
    testbed::make_client(root.path, layout);
    if (how == "directory")
      fs::create_directories(testbed::engine_library_file(root.path));
    // A pipe that no one writes to must not hold the run.
    if (how == "pipe") {
      // The layout without the library may not have the folder either, and a pipe cannot be made
      // in a folder that does not exist.
      fs::create_directories(
          testbed::engine_library_file(root.path).parent_path());
      // A host without named pipes drops this one case. A skip here would mark the whole test as
      // skipped though the other cases have run.
      if (!host::make_fifo(testbed::engine_library_file(root.path).string()))
        continue;
    }
    // Taken after the case has put its entry in place, so the directory or pipe is part of what
    // must be left as it was.
    const tree before = testbed::read_tree(root.path);

    const run_result run = run_tool(root.path);

    // The error line is followed by a blank one before the pause, and no reading or listing line
    // appears: the check comes before both.
    EXPECT_EQ(run.output, report({banner_1, banner_2, "", not_a_client, ""}));
    EXPECT_EQ(run.errors, "");
    // Refusing to work is not shown in the exit status. It is 0 here as it is after a full run.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.left, before);
  }
}

// The reading line in the report is the proof that the check let the run go on; a refused client
// would show the error line in its place. With no models in the layout, the listing and the
// summary both count zero.
TEST(ClientCheck, AZeroByteEngineLibraryPasses) {
  temp_directory root;
  testbed::make_client(root.path, client{.table = records({"fx"})});
  const run_result run = run_tool(root.path);
  EXPECT_EQ(run.output, report({banner_1, banner_2, "", reading_line(root.path),
                                "1 objects read!", listing_line(root.path),
                                "0 files found! ", "0 files removed!"}));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
}

TEST(Reading, ShowsTheRecordCountOrWhyTheTableCannotBeRead) {
  const struct {
    const char* what;
    std::string table;       // none when empty
    std::string line;        // after the first reading line; an error's
                             // lead-in is followed by the path and "!"
    bool cut_short = false;  // told so before the summary
  } cases[] = {
      {"record size 80", records({"fx01.lgo", "fx02"}), "2 objects read!"},
      {"record size 81", records({"a", "b", "c"}, 81), "3 objects read!"},
      {"record size 4096", records({"a"}, 4096), "1 objects read!"},
      {"a header alone", records({}), "0 objects read!"},
      {"a tail only", records({"fx"}).substr(0, 83), "0 objects read!", true},
      {"missing", "", "[error] Can't open file "},
      {"a short header", "\x50\0", "[error] Invalid format of file "},
      {"record size 0", testbed::with_record_size(records({"fx"}), 0),
       "[error] Invalid format of file "},
      {"record size 79", records({"fx"}, 79),
       "[error] Invalid format of file "},
      {"a name without its zero", records({std::string(72, 'n')}),
       "[error] Invalid format of file "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_directory root;
    testbed::make_client(root.path, client{.table = c.table});
    const std::string table = table_path(root.path);
    const std::string line =
        c.line.back() == ' ' ? c.line + table + "!" : c.line;

    const run_result run = run_tool(root.path);

    std::vector<std::string> lines = {banner_1,
                                      banner_2,
                                      "",
                                      reading_line(root.path),
                                      line,
                                      listing_line(root.path),
                                      "0 files found! "};
    if (c.cut_short)
      lines.push_back("[error] Invalid format of file " + table + "!");
    lines.push_back("0 files removed!");
    EXPECT_EQ(run.output, report(lines));
    EXPECT_EQ(run.status, 0);
  }
}

TEST(Reading, ADirectoryAtTheTablesPathCannotBeOpened) {
  temp_directory root;
  testbed::make_client(root.path, client{});
  // The folder takes the table's own path, so something is found there that cannot be read as a
  // file. The expected error is the one for a file that cannot be opened, not the one for a bad
  // format.
  fs::create_directories(testbed::scene_effect_table_file(root.path));
  const run_result run = run_tool(root.path);
  EXPECT_EQ(
      run.output,
      report({banner_1, banner_2, "", reading_line(root.path),
              "[error] Can't open file " + table_path(root.path) + "!",
              listing_line(root.path), "0 files found! ", "0 files removed!"}));
}

TEST(ClientRoot, ArgumentsAndTheWorkingDirectoryChangeNothing) {
  // Two equal clients, one run plainly to give the expected result and one run with arguments from
  // another folder. The third lacks the engine library, so a tool that took the working directory
  // for its root would print the error about the root directory and the outputs would differ.
  temp_directory plain, started_elsewhere, elsewhere;
  testbed::make_client(plain.path, testbed::demo_client());
  testbed::make_client(started_elsewhere.path, testbed::demo_client());
  // A decoy client in the working directory, which the tool must ignore.
  testbed::make_client(elsewhere.path, client{.engine_library = false});

  const run_result expected = run_tool(plain.path);
  const run_result run =
      run_tool(started_elsewhere.path, {.arguments = {"--help", "/?", "C:\\"},
                                        .working_directory = elsewhere.path});

  std::string output = run.output;
  // The two reports can differ only in the root they show, so each mention of the second root is
  // turned into the first. The search starts from the beginning each time and ends because the one
  // temporary path does not contain the other.
  for (std::size_t at; (at = output.find(started_elsewhere.path.string())) !=
                       std::string::npos;)
    output.replace(at, started_elsewhere.path.string().size(),
                   plain.path.string());
  EXPECT_EQ(output, expected.output);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.left, expected.left);
  // Two runs that both failed to start would also be equal. The banner shows that there was a
  // report to compare.
  EXPECT_NE(run.output.find(banner_1), std::string::npos);
}

TEST(StandardInput, ClosedOrGivingAKeyChangesNothingButThePause) {
  const struct {
    const char* what;
    std::string input;
    std::string after;  // what follows the report on POSIX
  } cases[] = {
      // The first file the run opens takes the lowest free descriptor: a
      // run that took it for a failed open would find no client.
      {"closed", host::closed_input, ""},
      // One key ends the pause, and its line.
      {"a key", "x", "\n"},
      {"two keys", "xy", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_directory root;
    testbed::make_client(root.path, testbed::demo_client());
    const run_result run = run_tool(root.path, {.input = c.input});
    EXPECT_EQ(run.status, 0);
    // Checked on all hosts, since the closed input could keep the run from finding its client and
    // so from removing fx03.
    EXPECT_FALSE(run.left.contains("model/effect/fx03.lgo"));
    // Windows' pause is the command interpreter's own, whatever it does
    // with the key.
    if (host::path_separator() == '/') {
      // The pause's text is already the end of the typical report, so only what follows a key is
      // added: nothing when input is closed, one line end after "x", and still just one after
      // "xy".
      EXPECT_EQ(run.output, typical_report(root.path) + c.after);
    } else {
      // Only the tool's own lines are built here, without the pause that report() would add, and
      // the output has to begin with them.
      std::string lines;
      for (const std::string& line : typical_lines(root.path))
        lines += line + host::line_end;
      EXPECT_TRUE(run.output.starts_with(lines)) << run.output;
    }
  }
}

TEST(StandardInput, OnATerminalOnlyAKeyPressedAfterTheReportEndsThePause) {
  temp_directory t;
  testbed::make_client(t.path, testbed::demo_client());
  // This test starts the tool on a terminal and not through run_tool, so it puts its own copy of
  // the built tool into the client.
  const fs::path tool = t.path / host::tool_file_name;
  fs::copy_file(
      fs::path(host::make_system()->executable_path().value()).parent_path() /
          host::tool_file_name,
      tool);
  // Keys pressed while it works, as a player might while waiting.
  const std::optional<bool> waits = host::still_runs_on_terminal(
      tool.string(), t.path.string(), "ab", "files removed!");
  // Two questions are kept apart: an empty optional says that the host has no terminals, and the
  // value says whether the tool was still running. Testing waits alone would not catch a pause
  // that the early keys had ended.
  if (!waits) GTEST_SKIP() << "the host makes no terminals";
  EXPECT_TRUE(*waits);
  // The model is gone, so the tool had done its work and was not merely stuck before it.
  EXPECT_FALSE(fs::exists(t.path / "model" / "effect" / "fx03.lgo"));
}

TEST(ClientRoot, ALongPathToTheToolIsFollowedWhole) {
  temp_directory top;
  // Each step of the loop below adds a separator and 50 characters, so it stops with a path of 300
  // to 350 characters. The steps are short because a single folder name has a limit of its own.
  fs::path root = top.path;
  // Past the classic 260-byte limit; a cut path would name a parent.
  while (root.string().size() < 300) root /= std::string(50, 'd');
  testbed::make_client(root, testbed::demo_client());
  // The parent folder is a client without the engine library. A tool that cut its own path and
  // landed here would report that it is not in a client, instead of giving the typical report.
  testbed::make_client(top.path, client{.engine_library = false});

  const fs::path tool = root / host::tool_file_name;
  // The limit is on the path of the program to start, which is longer than the client's root, so
  // the test measures the tool's path and not the folder's.
  if (tool.string().size() <= host::longest_program_path) {
    const run_result run = run_tool(root);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, typical_report(root));
    return;
  }
  // The host starts no program this deep, but one standing there still
  // works: the run in-process, with the host's own calls.
  testbed::test_system host(tool.string());
  // From here on, host is the test_system object and hides the namespace of that name. It is told
  // the deep path as the place of the tool, so the run has to work out its root from that path as
  // a started program would.
  EXPECT_EQ(trimwell::run(host), 0);
  std::string expected;
  // The in-process output is collected with plain "\n" ends and holds no pause, so neither
  // report() nor host::line_end fits here.
  for (const std::string& line : typical_lines(root)) expected += line + "\n";
  EXPECT_EQ(host.output, expected);
  EXPECT_FALSE(fs::exists(testbed::effect_model_directory(root) / "fx03.lgo"));
}

// What a case expects beyond the banner, the reading's first line and the
// listing's first line.
struct removal_case {
  const char* what;
  // What is put on disk before the run. Entries in model_directories are folders inside the model
  // folder, and they do not add to files_found.
  client layout;
  std::string reading;  // the reading's last line; an error's lead-in is
                        // followed by the table's path and "!"
  std::uint32_t files_found;
  // Holds a line for each file whose base name nothing refers to, whether or not the removal
  // works. Files that are kept get no line, so this list is often shorter than files_found.
  std::vector<std::string> attempts;  // the attempt lines, in order
  // Its size is also the number in the expected summary, so it must hold one path for each "[ok]"
  // line. Paths use "/" as the keys of the tree do.
  std::vector<std::string> removed;   // paths below the root that go
  bool any_order = false;  // the attempts come in the host's listing order
};

// The report with its attempt lines, which stand between the listing's
// count and the summary, in sorted order.
std::string with_attempts_sorted(const std::string& output) {
  std::vector<std::string> lines;
  // Moves past each whole line. When the loop ends it stands at the text after the last line end,
  // which is put back unchanged at the end of the function.
  std::size_t at = 0;
  for (std::size_t end;
       (end = output.find(host::line_end, at)) != std::string::npos;
       at = end + std::string_view(host::line_end).size())
    lines.push_back(output.substr(at, end - at));
  // The sort starts after the line with the count, so the banner and the reading lines keep their
  // order and a mistake there still shows.
  const auto count = std::find_if(lines.begin(), lines.end(), [](auto& l) {
    return l.ends_with(" files found! ");
  });
  // The last line is left out of the sort because it is the summary. For "[ok] Model removed: fx"
  // and "[error] Can't remove model: fx" between count and summary, the result puts "[error]"
  // first whatever order the host listed the files in.
  if (count != lines.end() && lines.size() >= 2)
    std::sort(count + 1, lines.end() - 1);
  std::string sorted;
  for (const std::string& line : lines) sorted += line + host::line_end;
  return sorted + output.substr(at);
}

const std::string invalid_table = "[error] Invalid format of file ";

// prepare changes the tree before the run; then, what the tree's bytes do
// not show can be checked after it.
void check_removal(const removal_case& c,
                   void (*prepare)(const fs::path&) = nullptr,
                   void (*then)(const fs::path&) = nullptr) {
  SCOPED_TRACE(c.what);
  temp_directory root;
  testbed::make_client(root.path, c.layout);
  if (prepare) prepare(root.path);
  tree expected_tree = testbed::read_tree(root.path);
  for (const std::string& path : c.removed)
    EXPECT_EQ(expected_tree.erase(path), 1u) << path;

  const run_result run = run_tool(root.path);

  std::vector<std::string> lines = {
      banner_1,
      banner_2,
      "",
      reading_line(root.path),
      c.reading.back() == ' ' ? c.reading + table_path(root.path) + "!"
                              : c.reading,
      listing_line(root.path),
      std::to_string(c.files_found) + " files found! "};
  // The table's error there is followed by its path and "!".
  for (const std::string& attempt : c.attempts)
    lines.push_back(attempt == invalid_table
                        ? attempt + table_path(root.path) + "!"
                        : attempt);
  lines.push_back(std::to_string(c.removed.size()) + " files removed!");

  if (c.any_order)
    EXPECT_EQ(with_attempts_sorted(run.output),
              with_attempts_sorted(report(lines)));
  else
    EXPECT_EQ(run.output, report(lines));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.left, expected_tree);
  if (then) then(root.path);
}

// Followed by the file's name without its last extension, in the file's own letter case:
// "FX05.LGO" shows as "FX05", "fx.old.lgo" as "fx.old", and ".lgo" as nothing at all.
const std::string ok = "[ok] Model removed: ";
const std::string failed = "[error] Can't remove model: ";

TEST(Removal, DeletesTheModelsTheTableDoesNotReferTo) {
  // A file is tried when no record has its base name, letter case and extension aside. A record
  // "Glow.par" thus keeps glow.lgo, and "fx01" keeps FX01.txt. The attempt works only if the file
  // itself is a model: fx.dds gets a failed line even while a folder called fx.lgo stands beside
  // it. The base name ends at the last dot, so "fx" does not keep fx.old.lgo.
  const removal_case cases[] = {
      {"a typical run",
       testbed::demo_client(),
       "2 objects read!",
       4,
       {ok + "fx03"},
       {"model/effect/fx03.lgo"}},
      // The file of another kind is no model: its line says so, in the
      // host's order, and only the model goes.
      {"a model beside a file of another kind",
       {.table = records({"fx01"}), .models = {"fx.lgo", "fx.dds"}},
       "1 objects read!",
       2,
       {ok + "fx", failed + "fx"},
       {"model/effect/fx.lgo"},
       true},
      {"a model in other letter case",
       {.table = records({"fx01"}), .models = {"FX05.LGO", "Fx06.Lgo"}},
       "1 objects read!",
       2,
       {ok + "FX05", ok + "Fx06"},
       {"model/effect/FX05.LGO", "model/effect/Fx06.Lgo"},
       true},
      {"a file that is no model",
       {.table = records({"fx01"}), .models = {"readme.txt"}},
       "1 objects read!",
       1,
       {failed + "readme"},
       {}},
      {"a file without an extension",
       {.table = records({"fx01"}), .models = {"fx"}},
       "1 objects read!",
       1,
       {failed + "fx"},
       {}},
      {"letter case, which the game's file names do not tell apart",
       {.table = records({"fx01", "Glow.par", "Aura", "zZ"}),
        .models = {"FX01.lgo", "FX01.txt", "glow.lgo", "fx02.lgo", "aura.lgo",
                   "ZZ.lgo"}},
       "4 objects read!",
       6,
       {ok + "fx02"},
       {"model/effect/fx02.lgo"}},
      {"dots in the base name",
       {.table = records({"fx"}), .models = {"fx.old.lgo"}},
       "1 objects read!",
       1,
       {ok + "fx.old"},
       {"model/effect/fx.old.lgo"}},
      {"a model named .lgo",
       {.table = records({"fx"}), .models = {".lgo"}},
       "1 objects read!",
       1,
       {ok},
       {"model/effect/.lgo"}},
      {"the empty name referenced",
       {.table = records({"", "fx"}), .models = {".lgo", "fx.lgo"}},
       "2 objects read!",
       2,
       {},
       {}},
      {"a directory where the model would be",
       {.table = records({"fx01"}),
        .models = {"fx.dds"},
        .model_directories = {"fx.lgo"}},
       "1 objects read!",
       1,
       {failed + "fx"},
       {}},
      {"every model referenced",
       {.table = records({"fx01.lgo", "fx02.par", "fx01"}),
        .models = {"fx01.lgo", "fx02.lgo", "fx01.dds"},
        .model_directories = {"fx03.lgo", "sub"}},
       "3 objects read!",
       3,
       {},
       {}},
      {"nothing in the model directory",
       {.table = records({"fx01"}), .model_directories = {"sub.lgo"}},
       "1 objects read!",
       0,
       {},
       {}},
      {"names from records of 4096 bytes",
       {.table = records({"fx01", "fx02.lgo"}, 4096),
        .models = {"fx01.lgo", "fx02.lgo", "fx03.lgo"}},
       "2 objects read!",
       3,
       {ok + "fx03"},
       {"model/effect/fx03.lgo"}},
  };
  for (const auto& c : cases) check_removal(c);
}

TEST(Removal, TouchesNothingOutsideTheModelDirectory) {
  check_removal({"same names elsewhere",
                 testbed::demo_client(),
                 "2 objects read!",
                 4,
                 {ok + "fx03"},
                 {"model/effect/fx03.lgo"}},
                [](const fs::path& root) {
                  // The empty entry is the client's root. The copies are in place before the tree
                  // is read, so each of them must survive while the one in model/effect goes. The
                  // count stays at four because the copy in sub/ is not directly in the model
                  // folder.
                  for (const char* place :
                       {"", "model/", "model/effect/sub/", "scripts/table/"})
                    testbed::write_file(root / place / "fx03.lgo", place);
                });
}

TEST(Listing, CountsEveryFileAndNoDirectory) {
  // Every base name referenced, so that only the count shows.
  check_removal(
      {"files of every kind",
       {.table = records({"a.lgo", "notes.lgo", "README", ".hidden.lgo",
                          "hidden.lgo", "archive.tar.gz"}),
        .models = {"a.lgo", "a.bak", "notes.txt", "README", ".hidden.lgo",
                   "hidden.lgo", "archive.tar.gz"},
        .model_directories = {"sub.lgo", "sub"}},
       "6 objects read!",
       7,
       {},
       {}},
      [](const fs::path& root) {
        // A file inside a folder shows that the listing does not go down a level: the seven files
        // are those named in the layout, without inner.lgo and without the two folders.
        const fs::path models = testbed::effect_model_directory(root);
        testbed::write_file(models / "sub.lgo" / "inner.lgo", "");
        // A leading dot hides a file on some hosts and an attribute does on others. The layout's
        // .hidden.lgo covers the first way and this mark the second, and both files are counted.
        host::set_hidden((models / "hidden.lgo").string());
      });
  check_removal({"an empty model directory",
                 {.table = records({"fx"})},
                 "1 objects read!",
                 0,
                 {},
                 {}},
                [](const fs::path& root) {
                  // Makes sure that the folder exists, so the zero is the count of an empty folder
                  // and not what a missing one would give.
                  fs::create_directories(testbed::effect_model_directory(root));
                });
}

TEST(Removal, KeepsAReadOnlyModelAndItsMark) {
  check_removal(
      {"a read-only model",
       {.table = records({"fx01"}), .models = {"locked.lgo"}},
       "1 objects read!",
       1,
       {failed + "locked"},
       {}},
      [](const fs::path& root) {
        // On POSIX, deleting a file needs write permission on its folder and not on the file, so
        // the host alone would let this model go. The failed line is expected because the file's
        // own mark counts.
        fs::permissions(testbed::effect_model_directory(root) / "locked.lgo",
                        fs::perms::owner_write, fs::perm_options::remove);
      },
      [](const fs::path& root) {
        // The tree holds only the files' bytes, so a run that cleared the mark and then failed to
        // delete would pass the comparison. This looks at the mark itself.
        EXPECT_EQ(
            fs::status(testbed::effect_model_directory(root) / "locked.lgo")
                    .permissions() &
                fs::perms::owner_write,
            fs::perms::none);
      });
}

TEST(Removal, NoTableThatFailsOrNamesNothingDeletesAnything) {
  const std::vector<std::string> models = {"fx01.lgo", "fx02.lgo", "a.bak"};
  const removal_case cases[] = {
      {"a missing table",
       {.models = models},
       "[error] Can't open file ",
       3,
       {},
       {}},
      {"a damaged table",
       {.table = records({"fx01"}, 79), .models = models},
       "[error] Invalid format of file ",
       3,
       {},
       {}},
      {"a name without its zero",
       {.table = records({"fx01", std::string(72, 'n')}), .models = models},
       "[error] Invalid format of file ",
       3,
       {},
       {}},
      {"a header alone",
       {.table = records({}), .models = models},
       "0 objects read!",
       3,
       {},
       {}},
      {"records whose names are all empty",
       {.table = records(std::vector<std::string>(10, "")), .models = models},
       "10 objects read!",
       3,
       {},
       {}},
      {"less than one record",
       {.table = records({"fx01"}).substr(0, 60), .models = models},
       "0 objects read!",
       3,
       {invalid_table},
       {}},
      {"a record size larger than the file",
       {.table = records({"fx01"}, 500).substr(0, 400), .models = models},
       "0 objects read!",
       3,
       {invalid_table},
       {}},
  };
  for (const auto& c : cases) check_removal(c);
}

TEST(Removal, ATableCutShortRemovesNothingAndSaysWhy) {
  // As a client's table of 208-byte records: fx0290 is named late in it,
  // by no effect file.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("fx0" + std::to_string(i));
  const std::string whole = records(names, 208);
  const std::vector<std::string> models = {"fx0290.lgo", "unused.lgo"};
  for (const std::size_t length :
       {std::size_t{1000}, std::size_t{30'000}, whole.size() - 1}) {
    const std::string count = std::to_string((length - 4) / 208);
    check_removal({"cut short",
                   {.table = whole.substr(0, length), .models = models},
                   count + " objects read!",
                   2,
                   {invalid_table},
                   {}});
  }
  check_removal({"whole",
                 {.table = whole, .models = models},
                 "300 objects read!",
                 2,
                 {ok + "unused"},
                 {"model/effect/unused.lgo"}});
}

TEST(EffectFiles, KeepEveryModelThatTheClientsEffectFilesName) {
  // In the first case the table leads to fx01.par, that to fx01.eff, and that to two models. Yet
  // other.eff, which nothing names, keeps its model as well. The name 5.lgo is given only as the
  // tail of 10110005.lgo and still stays. The mention of fx01.eff does not keep fx01.eff.lgo, nor
  // does the word in readme keep unused.lgo. Of eight files five stay silently, two go and one
  // fails.
  const removal_case cases[] = {
      {"effect files name most models",
       {.table = records({"fx01.par", "fx01.par"}, 208),
        .models = {"fx01.lgo", "Cyclone.lgo", "cylinder normal.lgo",
                   "10110005.lgo", "5.lgo", "unused.lgo", "notes.txt",
                   "fx01.eff.lgo"},
        .effect_files = {{"fx01.par", effect_file({"fx01.eff"})},
                         {"fx01.eff",
                          effect_file({"Cyclone.lgo", "cylinder normal.lgo"})},
                         {"other.eff", effect_file({"10110005.lgo"})},
                         {"readme", "unused"}}},
       "2 objects read!",
       8,
       {ok + "fx01.eff", ok + "unused", failed + "notes"},
       {"model/effect/fx01.eff.lgo", "model/effect/unused.lgo"},
       true},
      {"letter case differs between effect file and model",
       {.table = records({"fx01"}),
        .models = {"Cyclone.lgo", "FX02.lgo", "fx03.lgo"},
        .effect_files = {{"a.eff", effect_file({"CYCLONE.LGO", "fx02.Lgo"})}}},
       "1 objects read!",
       3,
       {ok + "fx03"},
       {"model/effect/fx03.lgo"}},
      {"the same model name in other letter case",
       {.table = records({"fx01"}),
        .models = {"glow.lgo", "glow.dds"},
        .effect_files = {{"a.eff", effect_file({"GLOW.lgo"})}}},
       "1 objects read!",
       2,
       {},
       {}},
  };
  for (const auto& c : cases) check_removal(c);
}

TEST(EffectFiles, ThatNameNoModelLeaveTheReportAsItWas) {
  temp_directory root;
  client layout = testbed::demo_client();
  // One name has no file in the model folder, and the other has the base name of fx03.lgo but a
  // different extension. Neither may keep fx03.lgo, so the typical report still holds.
  layout.effect_files["a.eff"] = effect_file({"fx05.lgo", "fx03.dds"});
  layout.effect_files["b.par"] = effect_file({"a.eff"});
  testbed::make_client(root.path, layout);
  const run_result run = run_tool(root.path);
  EXPECT_EQ(run.output, typical_report(root.path));
  EXPECT_EQ(run.left.count("model/effect/fx03.lgo"), 0u);
  // Effect files are read and must come through the run unchanged.
  EXPECT_EQ(run.left.at("effect/a.eff"), layout.effect_files.at("a.eff"));
}

// A run in which the effect file locked.eff cannot be opened: locked by
// another process, open for writing in another, a pipe, or a link whose
// target cannot be told. Its error line after the listing, and nothing
// removed.
enum class unopenable { locked, being_written, pipe, dangling_link, link_loop };

void check_unopenable_effect_file(unopenable how) {
  temp_directory root;
  client layout = testbed::demo_client();
  // Replaces the demo client's effect files with one that can be read, so that the other is the
  // only cause of an error.
  layout.effect_files = {{"a.eff", effect_file({"fx01.lgo"})}};
  // These two ways need a real file to hold, and it names fx03.lgo, the model that the typical run
  // deletes. Passing over the file without an error would lose a model that is in use. The other
  // ways make their own entry at this path, which must be free for it.
  if (how == unopenable::locked || how == unopenable::being_written)
    layout.effect_files["locked.eff"] = effect_file({"fx03.lgo"});
  testbed::make_client(root.path, layout);
  const fs::path locked = testbed::effect_directory(root.path) / "locked.eff";
  // Given to the link calls so that a host that refuses them fills it in and the test is skipped,
  // where the other form of the call would throw.
  std::error_code refused;
  switch (how) {
    case unopenable::pipe:
      if (!host::make_fifo(locked.string()))
        GTEST_SKIP() << "the host has no named pipes";
      break;
    case unopenable::dangling_link:
      fs::create_symlink(root.path / "nowhere", locked, refused);
      break;
    case unopenable::link_loop:
      fs::create_symlink(locked, locked, refused);
      break;
    case unopenable::locked:
    case unopenable::being_written:
      break;
  }
  if (refused) GTEST_SKIP() << "the host makes no links: " << refused.message();
  // Read before the file is locked, since a lock that keeps the tool out could keep this reading
  // out as well.
  const tree before = testbed::read_tree(root.path);
  // Holds whatever the host uses for the lock, whose type is not known here. The file stays held
  // for as long as this pointer does.
  std::shared_ptr<void> lock;
  // The assignment sits behind the test of how, so the lock is taken in this case only. A null
  // result means that the host cannot do it.
  if (how == unopenable::locked && !(lock = host::lock_file(locked.string())))
    GTEST_SKIP() << "the host locks no files";
  if (how == unopenable::being_written &&
      !(lock = host::hold_for_writing(locked.string())))
    GTEST_SKIP() << "a writer keeps no reader out on this host";

  // The lock has to last until the tool has ended, and the hook then lets it go, so that the
  // file's bytes can be read for the comparison with the earlier tree.
  const run_result run =
      run_tool(root.path, {.after_run = [&] { lock.reset(); }});

  // No attempt line appears, although fx03 has no reference that could be read: what the unread
  // file names is unknown, so nothing is tried. The error names the file by its folder in the
  // host's form and its own name.
  EXPECT_EQ(run.output, report({banner_1, banner_2, "", reading_line(root.path),
                                "2 objects read!", listing_line(root.path),
                                "4 files found! ",
                                "[error] Can't open file " +
                                    testbed::game_path(root.path.string(),
                                                       effect_directory_path) +
                                    "locked.eff!",
                                "0 files removed!"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.left, before);
}

TEST(EffectFiles, OneThatCannotBeOpenedStopsEveryRemoval) {
  check_unopenable_effect_file(unopenable::locked);
}

TEST(EffectFiles, OneThatAnotherProgramWritesStopsEveryRemoval) {
  check_unopenable_effect_file(unopenable::being_written);
}

TEST(EffectFiles, APipeAmongThemEndsTheRunWithNothingRemoved) {
  check_unopenable_effect_file(unopenable::pipe);
}

TEST(EffectFiles, ALinkThatLeadsNowhereIsReportedAndRemovesNothing) {
  check_unopenable_effect_file(unopenable::dangling_link);
  // A link to itself exists as an entry but can never be resolved, which a host reports
  // differently from a target that is missing. Both must end in the same report.
  check_unopenable_effect_file(unopenable::link_loop);
}

// A client whose effect files keep fx03.lgo and fx04.lgo, found as the
// game finds them, links followed.
TEST(EffectDirectory, ALinkThatLeadsNowhereGivesWayToAFolderThatStands) {
  if (!testbed::host_makes_links()) GTEST_SKIP() << "the host makes no links";
  client layout = testbed::demo_client();
  // Without this file fx03.lgo would be removed as in the typical run. Four files with no attempt
  // lines therefore show that the effect file in Effect/ was found and read.
  layout.effect_files["glow.eff"] = effect_file({"fx03.lgo", "fx04.lgo"});
  check_removal({"a dangling effect beside Effect/",
                 layout,
                 "2 objects read!",
                 4,
                 {},
                 {}},
                [](const fs::path& root) {
                  // The rename has to come first: it frees the name "effect" for the link that
                  // then stands in the way.
                  fs::rename(root / "effect", root / "Effect");
                  fs::create_symlink(root / "nowhere", root / "effect");
                });
}

// An entry where the effect folder would stand, through which no folder
// can be listed: what it holds may keep any model.
TEST(EffectDirectory, OneThatStandsButCannotBeListedStopsEveryRemoval) {
  const struct {
    const char* what;
    // Counts only where letter case tells names apart: "EFFECT" is then shown as "/EFFECT/".
    // Elsewhere the tool's own "effect" finds the entry. That question is asked with
    // symlink_status, which does not follow links, so a dangling link still counts as present.
    const char* shown;  // the folder as the error line names it
    void (*make)(const fs::path& root);
    // Set for the cases that need links, so that a host without them still runs the two cases with
    // a plain file.
    bool link;
  } cases[] = {
      {"a file", "effect",
       [](const fs::path& root) { testbed::write_file(root / "effect", ""); },
       false},
      {"a file in other letter case", "EFFECT",
       [](const fs::path& root) { testbed::write_file(root / "EFFECT", ""); },
       false},
      {"a link that leads nowhere", "effect",
       [](const fs::path& root) {
         fs::create_symlink(root / "nowhere", root / "effect");
       },
       true},
      {"such a link in other letter case", "Effect",
       [](const fs::path& root) {
         fs::create_symlink(root / "nowhere", root / "Effect");
       },
       true},
      {"a link loop", "effect",
       [](const fs::path& root) {
         fs::create_symlink(root / "effect", root / "effect");
       },
       true},
  };
  const bool links = testbed::host_makes_links();
  for (const auto& c : cases) {
    if (c.link && !links) continue;
    SCOPED_TRACE(c.what);
    temp_directory root;
    client layout = testbed::demo_client();
    // With no effect files in the layout, the name is free for the entry that the case puts there.
    layout.effect_files.clear();
    testbed::make_client(root.path, layout);
    c.make(root.path);
    // "/effect/" as the tool spells it; on a host whose file names match in
    // any letter case, the own spelling is what it finds.
    const std::string shown =
        std::string("/")
            .append(fs::exists(fs::symlink_status(root.path / "effect"))
                        ? "effect"
                        : c.shown)
            .append("/");
    const tree before = testbed::read_tree(root.path);

    const run_result run = run_tool(root.path);

    // The listing is still done and counted. The error then stands where the attempts would, and
    // nothing is removed, not even fx03.
    EXPECT_EQ(
        run.output,
        report({banner_1, banner_2, "", reading_line(root.path),
                "2 objects read!", listing_line(root.path), "4 files found! ",
                "[error] Can't open directory " +
                    testbed::game_path(root.path.string(), shown) + "!",
                "0 files removed!"}));
    EXPECT_EQ(run.left, before);
  }
}

TEST(Output, ThatTakesNothingChangesNothingElse) {
  // A closed pipe, as behind "trimwell | head -3" once head has gone, and
  // a full disk.
  std::vector<std::string> outputs = {host::closed_output};
  // This device refuses every write as a full disk does. It exists on Linux, and other hosts test
  // the closed pipe alone.
  if (fs::exists("/dev/full")) outputs.push_back("/dev/full");
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    temp_directory root;
    client layout{.table = records({"kept"}), .models = {"kept.lgo"}};
    // The 300 attempt lines come to about 7,700 bytes. A run that gave up at a failed write would
    // leave some of these models behind.
    for (int i = 0; i < 300; ++i)
      layout.models.push_back("fx" + std::to_string(i) + ".lgo");
    testbed::make_client(root.path, layout);

    const run_result run = run_tool(root.path, {.output = output});

    // Lost output is not treated as a failure: the status is 0 and nothing goes to standard error.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    // Everything unused is gone and the one referenced model is left. Its content is its own name,
    // as the layout's files are written.
    EXPECT_EQ(testbed::read_tree(testbed::effect_model_directory(root.path)),
              (tree{{"kept.lgo", "kept.lgo"}}));
  }
}

TEST(Removal, JudgesALinkByWhatItLeadsTo) {
  if (!testbed::host_makes_links()) GTEST_SKIP() << "the host makes no links";
  // Of the five files counted, three come from the layout and two are links made by the prepare
  // step. The table keeps fx01, which leaves four attempts, two of them showing the same base
  // name. Only the entry free.lgo may go: the tree is compared as a whole, so a file in it that a
  // link leads to has to stay.
  check_removal(
      {"links",
       {.table = records({"fx01"}),
        .models = {"fx01.lgo", "dir.dds", "locked.dds"}},
       "1 objects read!",
       5,
       {failed + "dir", failed + "locked", failed + "locked", ok + "free"},
       {"model/effect/free.lgo"},
       true},
      testbed::make_model_links);
}

TEST(Report, ShowsControlBytesInANameAsQuestionMarks) {
  temp_directory root;
  testbed::make_client(root.path, client{.table = records({"fx01"})});
  // A name that would forge a line, and one that would overwrite one.
  const std::string forged = "fx02\n[error] Can't remove model: fx02";
  const std::string overwriting = "fx03\rfx01\x7f\x1b[2K";
  std::error_code refused;
  for (const std::string& name : {forged, overwriting}) {
    // The table alone may not bring the model folder into being, and the files below need it.
    fs::create_directories(testbed::effect_model_directory(root.path));
    std::ofstream(testbed::effect_model_directory(root.path) / (name + ".lgo"));
    if (!fs::exists(testbed::effect_model_directory(root.path) /
                    (name + ".lgo")))
      GTEST_SKIP() << "the host allows no control bytes in names";
  }
  const run_result run = run_tool(root.path);
  // Sorted because the host may list the two files in either order. The newline in the first name
  // shows as "?", so its text stays on one line and cannot pass for a second attempt.
  EXPECT_EQ(with_attempts_sorted(run.output),
            with_attempts_sorted(report(
                {banner_1, banner_2, "", reading_line(root.path),
                 "1 objects read!", listing_line(root.path), "2 files found! ",
                 ok + "fx02?[error] Can't remove model: fx02",
                 ok + "fx03?fx01??[2K", "2 files removed!"})));
  // Only the display is changed. The file is deleted under its real name, newline included.
  EXPECT_EQ(run.left.count("model/effect/" + forged + ".lgo"), 0u);
}

TEST(Removal, OnPosixAModelNamedOutsideAsciiIsCountedAndKept) {
  if (host::path_separator() != '/')
    GTEST_SKIP() << "Windows spells such a name in its code page";
  // The table's bytes are those of the player's code page; a name here is
  // UTF-8, or bytes of some code page: neither tells what the game reads.
  check_removal(
      {"names outside ASCII",
       {.table = records({"fx01", "\xc9"}),
        .models = {"\xc3\x89.lgo", "\xc9.lgo", "\xc3\xa9.txt", "fx05.lgo"}},
       "2 objects read!",
       4,
       {ok + "fx05"},
       {"model/effect/fx05.lgo"}});
}

TEST(Report, ShowsAC1ControlInTheClientsFolderAsAQuestionMark) {
  if (host::path_separator() != '/')
    GTEST_SKIP() << "a folder's name is no UTF-8 bytes here";
  // The folder's name below is written as two literals because a hex escape takes in every hex
  // digit that follows: "\x9b2" would be read as a single escape.
  temp_directory top;
  // U+009B, which a terminal takes for the start of a command.
  const fs::path root = top.path /
                        "client\xc2\x9b"
                        "2J";
  testbed::make_client(root, testbed::demo_client());
  // The control character is two bytes in UTF-8 but one character, and a single "?" takes its
  // place.
  const run_result run = run_tool(root);
  // The report of a client in a folder whose name has '?' in its place.
  EXPECT_EQ(run.output, typical_report(top.path / "client?2J"));
  // Looks under the real name, to show that the changed spelling is used for the report and not
  // for finding files.
  EXPECT_FALSE(fs::exists(testbed::effect_model_directory(root) / "fx03.lgo"));
}

TEST(Report, ShowsWhatTheLocaleCannotPrintAsQuestionMarks) {
  if (host::path_separator() != '/')
    GTEST_SKIP() << "a folder's name is no UTF-8 bytes here";
  temp_directory top;
  // U+011B, whose second byte a terminal in a Latin-1 locale takes for
  // the start of a command; ASCII alone is printable in the C locale. In
  // Latin-1 é is a letter of one byte, and in code page 1251 0x80 is Ђ,
  // where 0x98 is no character at all.
  const struct {
    const char* locale;
    const char* folder;
    const char* shown;
  } cases[] = {
      {"C", "client\xc4\x9b", "client??"},
      {"C.UTF-8", "client\xc4\x9b", "client\xc4\x9b"},
      {"en_US.ISO-8859-1", "client\xc4\x9b", "client\xc4?"},
      {"en_US.ISO-8859-1", "caf\xe9", "caf\xe9"},
      {"ru_RU.CP1251",
       "\x80\x98"
       "client",
       "\x80?"
       "client"},
  };
  const char* const set = std::getenv("LC_ALL");
  const std::string before = set ? set : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    if (!std::setlocale(LC_CTYPE, c.locale))
      GTEST_SKIP() << "no " << c.locale << " locale";
    std::setlocale(LC_CTYPE, "C");
    const fs::path root = top.path / c.folder;
    testbed::make_client(root, testbed::demo_client());
    host::set_environment("LC_ALL", c.locale);
    const run_result run = run_tool(root);
    EXPECT_EQ(run.output, typical_report(top.path / c.shown));
  }
  host::set_environment("LC_ALL", before);
}

TEST(ClientLayout, FoldersInOtherLetterCaseAreFoundAsTheGameFindsThem) {
  temp_directory root;
  testbed::make_client(root.path, testbed::demo_client());
  // The order matters: what is inside a folder is renamed before the folder, since each left-hand
  // path still uses the old spelling of its parents. With "scripts" first, "scripts/table" would
  // no longer be found where letter case counts.
  const std::pair<const char*, const char*> renames[] = {
      {"system/MindPower3D_D8R.dll", "system/mindpower3d_d8r.DLL"},
      {"system", "System"},
      {"scripts/table/sceneffectinfo.bin", "scripts/table/SceneffectInfo.bin"},
      {"scripts/table", "scripts/Table"},
      {"scripts", "SCRIPTS"},
      {"model/effect", "model/Effect"},
      {"model", "Model"},
      {"effect", "Effect"},
  };
  for (const auto& [from, to] : renames)
    fs::rename(root.path / from, root.path / to);
  // Where the file system matches names in any letter case, the tool's own
  // spelling is what it finds.
  const bool any_case = fs::exists(root.path / "system");
  const std::string top = root.path.string();
  // The report shows the spelling found on disk, so where letter case counts each changed folder
  // and file name appears in it.
  const std::string table =
      testbed::game_path(top, any_case ? scene_effect_table_path
                                       : "/SCRIPTS/Table/SceneffectInfo.bin");
  const std::string models = testbed::game_path(
      top, any_case ? effect_model_directory_path : "/Model/Effect/");

  const run_result run = run_tool(root.path);

  // The effect file in Effect/ keeps fx04.lgo.
  EXPECT_EQ(
      run.output,
      report({banner_1, banner_2, "", "Reading file: " + table + " . . . ",
              "2 objects read!", "Reading directory: " + models + " . . . ",
              "4 files found! ", ok + "fx03", "1 files removed!"}));
  // Asked of the file system, which may not have taken a rename that
  // changes letter case only.
  EXPECT_FALSE(fs::exists(root.path / "Model" / "Effect" / "fx03.lgo"));
  // Also shows that the path used in the check above leads to the real folder, so that fx03.lgo is
  // missing because it was removed and not because the path is wrong.
  EXPECT_TRUE(fs::exists(root.path / "Model" / "Effect" / "fx04.lgo"));
}

}  // namespace
}  // namespace trimwell
