// Runs a build of the tool whose host calls fail on demand (testing/faults.cpp)
// and holds, on every fault, what a run must never do: end otherwise than
// with status 0, change anything outside the model directory, remove a model
// that the run without the fault keeps, remove anything after a failed read
// of the table or an effect file, or sum up otherwise than what it removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "host/host.h"
#include "host/test_host.h"
#include "testing/fixture.h"
#include "testing/tool_run.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using testing::client;
using testing::effect_file;
using testing::records;
using testing::temp_directory;
using tree = std::map<std::string, std::string>;
using strings = std::vector<std::string>;

struct faulty_run {
  testing::run_result run;
  std::map<std::string, unsigned> counts;  // calls made, by kind
  strings lines;  // the report, "<root>" for the root, pause prompt last
};

strings lines_of(const std::string& output) {
  strings lines;
  std::istringstream text(output);
  for (std::string line; std::getline(text, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

const host::fault_kinds& kinds = host::fault_kind_names;

// A rule of the fault plan: fail the call-th call of kind on paths that
// hold text, written with '/'.
std::string rule(const char* kind, const std::string& text, unsigned call) {
  std::string path = text;
  for (char& c : path)
    if (c == '/') c = host::path_separator;
  return std::string(kind) + (path.empty() ? "" : "@" + path) + ":" +
         std::to_string(call);
}

// One run of the faulty tool on a fresh copy of the client; "<root>" in
// the faults stands for the client root.
faulty_run run_with_faults(const client& layout, const std::string& faults,
                           void (*prepare)(const fs::path&) = nullptr) {
  temp_directory root, logs;
  testing::make_client(root.path, layout);
  if (prepare) prepare(root.path);
  const fs::path counts_file = logs.path / "counts";
  // Rules may name paths below the client root, which is made here.
  std::string rules = faults;
  for (std::size_t at; (at = rules.find("<root>")) != std::string::npos;)
    rules.replace(at, 6, root.path.string());
  host::set_environment("TRIMWELL_FAULTS", rules);
  host::set_environment("TRIMWELL_FAULT_COUNTS", counts_file.string());
  faulty_run result;
  result.run =
      testing::run_tool(root.path, {}, {}, {}, host::faulty_tool_file_name);
  host::set_environment("TRIMWELL_FAULTS", "");
  host::set_environment("TRIMWELL_FAULT_COUNTS", "");
  std::ifstream counts(counts_file);
  std::string kind;
  for (unsigned count; counts >> kind >> count;) result.counts[kind] = count;
  // Runs in other roots compare line for line.
  std::string output = result.run.output;
  for (std::size_t at;
       (at = output.find(root.path.string())) != std::string::npos;)
    output.replace(at, root.path.string().size(), "<root>");
  result.lines = lines_of(output);
  return result;
}

tree tree_of(const client& layout, void (*prepare)(const fs::path&)) {
  temp_directory root;
  testing::make_client(root.path, layout);
  if (prepare) prepare(root.path);
  return testing::read_tree(root.path);
}

bool starts_with_any(const std::string& line, const strings& leads) {
  for (const std::string& lead : leads)
    if (line.starts_with(lead)) return true;
  return false;
}

// Holds the invariants of one faulty run against the run without faults.
void check_run(const faulty_run& faulted, const faulty_run& clean,
               const tree& before, const std::string& kind) {
  const testing::run_result& run = faulted.run;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");

  std::set<std::string> removed;
  for (const auto& [path, bytes] : before) {
    const auto left = run.left.find(path);
    if (left == run.left.end()) {
      removed.insert(path);
      EXPECT_TRUE(path.starts_with("model/effect/")) << path << " went";
    } else if (!path.starts_with("model/effect/")) {
      EXPECT_EQ(left->second, bytes) << path << " changed";
    }
  }
  for (const auto& entry : run.left)
    EXPECT_TRUE(before.contains(entry.first)) << entry.first << " came";
  for (const std::string& path : removed)
    EXPECT_FALSE(clean.run.left.contains(path))
        << path << " went, which the run without faults keeps";

  std::size_t successes = 0;
  bool failed_read = false;
  for (const std::string& line : faulted.lines) {
    if (line.starts_with("[ok] Model removed: ")) {
      ++successes;
      EXPECT_TRUE(removed.contains("model/effect/" + line.substr(20) + ".lgo"))
          << line;
    }
    failed_read |= starts_with_any(
        line, {"[error] Can't open ", "[error] Error while reading ",
               "[error] Can't allocate ", "[error] Invalid format "});
    if (line.ends_with(" files removed!")) {
      EXPECT_EQ(line, std::to_string(removed.size()) + " files removed!");
    }
  }
  if (failed_read) {
    EXPECT_TRUE(removed.empty());
  }
  if (kind == kinds.write) {
    EXPECT_LE(successes, removed.size());
    return;
  }
  EXPECT_EQ(successes, removed.size());
  // The output takes every line: a run past the client check ends with its
  // summary.
  const bool not_a_client =
      faulted.lines.size() > 3 &&
      faulted.lines[3].starts_with("[error] Please place");
  if (!not_a_client) {
    EXPECT_TRUE(
        faulted.lines.size() >= 2 &&
        faulted.lines[faulted.lines.size() - 2].ends_with(" files removed!"))
        << run.output;
  }
}

struct sweep_case {
  const char* what;
  client layout;
  void (*prepare)(const fs::path&) = nullptr;
  bool needs_links = false;
};

bool host_makes_links() {
  temp_directory probe;
  std::error_code refused;
  fs::create_symlink(probe.path / "a", probe.path / "b", refused);
  return !refused;
}

const sweep_case sweep_cases[] = {
    {"effect files",
     {.table = records({"fx01", "fx02.par"}),
      .models = {"fx01.lgo", "fx02.lgo", "fx03.lgo", "fx04.lgo", "fx05.lgo",
                 "fx05.dds", "notes.txt", "FX06.lgo"},
      .effect_files = {{"a.eff", effect_file({"fx04.lgo", "fx06.LGO"})},
                       {"fx02.par", effect_file({"a.eff"})}}}},
    {"links and no effect directory",
     {.table = records({"fx01"}), .models = {"fx01.lgo", "fx02.lgo"}},
     testing::make_model_links,
     true},
    {"not a client",
     {.engine_library = false,
      .table = records({"fx01"}),
      .models = {"fx02.lgo"}}},
};

TEST(Faults, EveryCallOfEveryKindFailingInTurnBreaksNoPromise) {
  const bool links = host_makes_links();
  for (const sweep_case& c : sweep_cases) {
    if (c.needs_links && !links) continue;
    SCOPED_TRACE(c.what);
    const tree before = tree_of(c.layout, c.prepare);
    const faulty_run clean = run_with_faults(c.layout, "", c.prepare);
    ASSERT_EQ(clean.run.status, 0) << clean.run.output;
    // Every host call that the tests fail by name goes through the layer.
    if (&c == &sweep_cases[0])
      for (const char* kind :
           {kinds.open, kinds.file_type, kinds.size, kinds.read, kinds.list,
            kinds.list_next, kinds.remove, kinds.executable_path,
            kinds.allocate, kinds.write})
        if (*kind) {
          EXPECT_TRUE(clean.counts.contains(kind)) << kind;
        }
    check_run(clean, clean, before, "");
    for (const auto& [kind, count] : clean.counts) {
      for (unsigned call = 1; call <= count; ++call) {
        const std::string fault = kind + ":" + std::to_string(call);
        SCOPED_TRACE(fault);
        const faulty_run faulted = run_with_faults(c.layout, fault, c.prepare);
        check_run(faulted, clean, before, kind);
        if (kind == kinds.write) {
          // That line is lost, and no other.
          strings expected = clean.lines;
          if (call <= expected.size())
            expected.erase(expected.begin() + call - 1);
          EXPECT_EQ(faulted.lines, expected);
          EXPECT_EQ(faulted.run.left, clean.run.left);
        }
      }
    }
  }
}

TEST(Faults, ARunWhoseOutputTakesNothingStillDoesItsWork) {
  const faulty_run clean = run_with_faults(sweep_cases[0].layout, "");
  const faulty_run silent =
      run_with_faults(sweep_cases[0].layout, rule(kinds.write, "", 1) + "+");
  EXPECT_EQ(silent.run.status, 0);
  // Nothing of the tool's own; the console's pause prompt where the host's
  // command interpreter writes it.
  EXPECT_TRUE(silent.lines.empty() ||
              silent.lines == strings{clean.lines.back()})
      << silent.run.output;
  EXPECT_EQ(silent.run.left, clean.run.left);
  EXPECT_NE(silent.run.left, tree_of(sweep_cases[0].layout, nullptr));
}

// The report's failure lines, each from a fault of its own: the whole
// report, with <table> and <effect> for the paths, and nothing removed.
TEST(Faults, EachFailedReadShowsItsLineAndRemovesNothing) {
  const client layout = sweep_cases[0].layout;
  const std::string table = "sceneffectinfo";
  const std::vector<std::string> table_fails = {
      rule(kinds.open, table, 1),
      "Can't open file <table>!",
      rule(kinds.size, table, kinds.size_call),
      "Can't allocate memory for file <table>!",
      *kinds.allocate ? rule(kinds.allocate, "", 1) : "",
      "Can't allocate memory for file <table>!",
      rule(kinds.read, table, 1),
      "Error while reading file <table>!"};
  const std::vector<std::string> effect_fails = {
      rule(kinds.open, "<root>/effect/a.eff", 1),
      "Can't open file <effect>a.eff!",
      rule(kinds.file_type, "<root>/effect/a.eff", 1),
      "Can't open file <effect>a.eff!",
      rule(kinds.read, "<root>/effect/fx02.par", 1),
      "Error while reading file <effect>fx02.par!",
      rule(kinds.list, "<root>/effect/", 1),
      "Can't open directory <effect>!",
      rule(kinds.list_next, "<root>/effect/", 2),
      "Error while reading directory <effect>!"};
  for (int table = 1; table >= 0; --table) {
    const std::vector<std::string>& cases = table ? table_fails : effect_fails;
    for (std::size_t i = 0; i < cases.size(); i += 2) {
      if (cases[i].empty()) continue;  // not failed on this host
      SCOPED_TRACE(cases[i]);
      const faulty_run run = run_with_faults(layout, cases[i]);
      ASSERT_GE(run.lines.size(), 4u) << run.run.output;
      const std::string root = "<root>";
      std::string error = "[error] " + cases[i + 1];
      for (const auto& [mark, path] :
           {std::pair<std::string, std::string>{
                "<table>", game_path(root, scene_effect_table_path)},
            {"<effect>", game_path(root, effect_directory_path)}})
        if (const auto at = error.find(mark); at != std::string::npos)
          error.replace(at, mark.size(), path);
      strings wanted(run.lines.begin(), run.lines.begin() + 4);
      if (table) {
        wanted.push_back(error);
      } else {
        wanted.push_back("2 objects read!");
      }
      wanted.push_back(
          "Reading directory: " + game_path(root, effect_model_directory_path) +
          " . . . ");
      wanted.push_back("8 files found! ");
      if (!table) wanted.push_back(error);
      wanted.push_back("0 files removed!");
      wanted.push_back(run.lines.back());
      EXPECT_EQ(run.lines, wanted);
      EXPECT_EQ(run.run.status, 0);
      EXPECT_EQ(run.run.left, tree_of(layout, nullptr));
    }
  }
}

TEST(Faults, AnExecutablePathThatCannotBeToldFailsTheClientCheck) {
  const faulty_run run = run_with_faults(sweep_cases[0].layout,
                                         rule(kinds.executable_path, "", 1));
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines,
            (strings{"Trimwell by Quarnby from Harrowmere",
                     "Version 1.0 (05.05.2018)", "",
                     "[error] Please place the program in the root directory "
                     "of the game client!",
                     "", run.lines.back()}));
  EXPECT_TRUE(run.lines.back().starts_with("Press any key"));
  EXPECT_EQ(run.run.status, 0);
  EXPECT_EQ(run.run.left, tree_of(sweep_cases[0].layout, nullptr));
}

TEST(Faults, AFailedDeleteIsReportedAndTheRestGoOn) {
  const client layout = sweep_cases[0].layout;
  const faulty_run clean = run_with_faults(layout, "");
  const faulty_run run =
      run_with_faults(layout, rule(kinds.remove, "fx03.lgo", 1));
  strings wanted = clean.lines;
  for (std::string& line : wanted)
    if (line == "[ok] Model removed: fx03")
      line = "[error] Can't remove model: fx03";
    else if (line.ends_with(" files removed!"))
      line = "1 files removed!";
  EXPECT_EQ(run.lines, wanted);
  EXPECT_TRUE(run.run.left.contains("model/effect/fx03.lgo"));
  EXPECT_FALSE(run.run.left.contains("model/effect/fx05.lgo"));
}

}  // namespace
}  // namespace trimwell
