// Runs the tool in-process on a host whose operations fail on demand, and
// holds, on every fault, what a run must never do: end otherwise than with
// status 0, change anything outside the model directory, remove a model
// that the run without the fault keeps, remove anything after a failed
// read of the table or an effect file, or sum up otherwise than what it
// removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/layout.h"
#include "common/names.h"
#include "driver/run.h"
#include "host/test_host.h"
#include "testing/fixture.h"
#include "testing/test_system.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using testbed::client;
using testbed::effect_file;
using testbed::fault;
using testbed::fault_rule;
using testbed::records;
using testbed::temp_directory;
using tree = std::map<std::string, std::string>;
using strings = std::vector<std::string>;

struct faulty_run {
  int status = -1;
  unsigned pauses = 0;
  unsigned rewrites = 0;             // files another program wrote
  tree left;                         // the tree afterwards
  std::map<fault, unsigned> counts;  // calls made, by kind
  strings lines;                     // the report, "<root>" for the root
};

strings lines_of(const std::string& output) {
  strings lines;
  std::istringstream text(output);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// A rule that fails the call-th call of kind on paths that hold text,
// written with '/' and "<root>" for the client root.
fault_rule rule(fault kind, const std::string& text = "", unsigned call = 1,
                bool onward = false) {
  return {kind, text, call, onward};
}

// One run on a fresh copy of the client.
faulty_run run_with_faults(const client& layout, std::vector<fault_rule> faults,
                           void (*prepare)(const fs::path&) = nullptr) {
  temp_directory root;
  testbed::make_client(root.path, layout);
  if (prepare) prepare(root.path);
  const std::string top = root.path.string();
  for (fault_rule& f : faults) {
    for (char& c : f.text)
      if (c == '/') c = host::path_separator();
    if (const auto at = f.text.find("<root>"); at != std::string::npos)
      f.text.replace(at, 6, top);
  }
  testbed::test_system host((root.path / host::tool_file_name).string(),
                            std::move(faults));
  faulty_run result;
  result.status = run(host);
  result.pauses = host.pauses;
  result.rewrites = host.rewrites;
  result.counts = host.counts;
  result.left = testbed::read_tree(root.path);
  std::string output = host.output;
  for (std::size_t at; (at = output.find(top)) != std::string::npos;)
    output.replace(at, top.size(), "<root>");
  result.lines = lines_of(output);
  return result;
}

tree tree_of(const client& layout, void (*prepare)(const fs::path&)) {
  temp_directory root;
  testbed::make_client(root.path, layout);
  if (prepare) prepare(root.path);
  return testbed::read_tree(root.path);
}

bool starts_with_any(const std::string& line, const strings& leads) {
  for (const std::string& lead : leads)
    if (line.starts_with(lead)) return true;
  return false;
}

// Holds the invariants of one faulty run against the run without faults.
// With memory_ran_out, the run may stop halfway, as it must then: with
// "[error] Unknown error!", the pause and status 1.
void check_run(const faulty_run& run, const faulty_run& clean,
               const tree& before, bool lines_may_be_lost,
               bool memory_ran_out = false) {
  const bool stopped = memory_ran_out && run.status == 1;
  if (!stopped) {
    EXPECT_EQ(run.status, 0);
  } else {
    EXPECT_EQ(run.lines.back(), "[error] Unknown error!");
  }
  EXPECT_EQ(run.pauses, 1u);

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
    EXPECT_FALSE(clean.left.contains(path))
        << path << " went, which the run without faults keeps";

  std::size_t successes = 0;
  bool failed_read = false;
  for (const std::string& line : run.lines) {
    if (line.starts_with("[ok] Model removed: ")) {
      ++successes;
      // A model of that base name went.
      EXPECT_TRUE(std::any_of(removed.begin(), removed.end(), [&](auto& path) {
        return base_name(path) == "model/effect/" + line.substr(20);
      })) << line;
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
  if (lines_may_be_lost) {
    EXPECT_LE(successes, removed.size());
    return;
  }
  EXPECT_EQ(successes, removed.size());
  // A run past the client check ends with its summary.
  const bool not_a_client =
      run.lines.size() > 3 && run.lines[3].starts_with("[error] Please place");
  if (!not_a_client && !stopped) {
    EXPECT_TRUE(!run.lines.empty() &&
                run.lines.back().ends_with(" files removed!"));
  }
}

struct sweep_case {
  const char* what;
  client layout;
  void (*prepare)(const fs::path&) = nullptr;
  bool needs_links = false;
};

const sweep_case sweep_cases[] = {
    {"effect files",
     {.table = records({"fx01", "fx02.par"}),
      .models = {"fx01.lgo", "fx02.lgo", "fx03.lgo", "fx04.lgo", "fx05.lgo",
                 "fx05.dds", "notes.txt", "FX06.lgo"},
      .effect_files = {{"a.eff", effect_file({"fx04.lgo", "fx06.LGO"})},
                       {"fx02.par", effect_file({"a.eff"})}}}},
    {"links and no effect directory",
     {.table = records({"fx01"}), .models = {"fx01.lgo", "fx02.lgo"}},
     testbed::make_model_links,
     true},
    {"not a client",
     {.engine_library = false,
      .table = records({"fx01"}),
      .models = {"fx02.lgo"}}},
};

TEST(Faults, EveryCallOfEveryKindFailingInTurnBreaksNoPromise) {
  const bool links = testbed::host_makes_links();
  for (const sweep_case& c : sweep_cases) {
    if (c.needs_links && !links) continue;
    SCOPED_TRACE(c.what);
    const tree before = tree_of(c.layout, c.prepare);
    const faulty_run clean = run_with_faults(c.layout, {}, c.prepare);
    ASSERT_EQ(clean.status, 0);
    // The first client reaches every operation that can fail.
    if (&c == &sweep_cases[0]) {
      EXPECT_EQ(clean.counts.size(), testbed::fault_names.size());
    }
    check_run(clean, clean, before, false);
    for (const auto& [kind, count] : clean.counts) {
      for (unsigned call = 1; call <= count; ++call) {
        SCOPED_TRACE(std::string(testbed::fault_names[static_cast<int>(kind)]) +
                     ":" + std::to_string(call));
        const faulty_run faulted =
            run_with_faults(c.layout, {rule(kind, "", call)}, c.prepare);
        check_run(faulted, clean, before, kind == fault::write);
        // And memory running out in that call instead.
        fault_rule exhausted = rule(kind, "", call);
        exhausted.throws = true;
        check_run(run_with_faults(c.layout, {exhausted}, c.prepare), clean,
                  before, kind == fault::write, true);
        if (kind == fault::write) {
          // That line is lost, and no other.
          strings expected = clean.lines;
          if (call <= expected.size())
            expected.erase(expected.begin() + call - 1);
          EXPECT_EQ(faulted.lines, expected);
          EXPECT_EQ(faulted.left, clean.left);
        }
      }
    }
  }
}

TEST(Faults, ARunWhoseOutputTakesNothingStillDoesItsWork) {
  const faulty_run clean = run_with_faults(sweep_cases[0].layout, {});
  const faulty_run silent =
      run_with_faults(sweep_cases[0].layout, {rule(fault::write, "", 1, true)});
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.pauses, 1u);
  EXPECT_TRUE(silent.lines.empty());
  EXPECT_EQ(silent.left, clean.left);
  EXPECT_NE(silent.left, tree_of(sweep_cases[0].layout, nullptr));
}

// The report's failure lines, each from a fault of its own: the whole
// report, with <table> and <effect> for the paths, and nothing removed.
TEST(Faults, EachFailedReadShowsItsLineAndRemovesNothing) {
  const client layout = sweep_cases[0].layout;
  const struct {
    fault_rule fault;
    std::string line;
    bool table;
  } cases[] = {
      {rule(fault::open, "sceneffectinfo"), "Can't open file <table>!", true},
      {rule(fault::read, "sceneffectinfo"), "Error while reading file <table>!",
       true},
      {rule(fault::read_end, "sceneffectinfo"),
       "Error while reading file <table>!", true},
      {rule(fault::open, "<root>/effect/a.eff"),
       "Can't open file <effect>a.eff!", false},
      {rule(fault::read, "<root>/effect/fx02.par"),
       "Error while reading file <effect>fx02.par!", false},
      // An effect file that ends before its length, or goes on past it.
      {rule(fault::read_end, "<root>/effect/a.eff"),
       "Error while reading file <effect>a.eff!", false},
      {rule(fault::read_more, "<root>/effect/fx02.par", 2),
       "Error while reading file <effect>fx02.par!", false},
      {rule(fault::list, "<root>/effect/"), "Can't open directory <effect>!",
       false},
      {rule(fault::list_entry, "<root>/effect/", 2),
       "Error while reading directory <effect>!", false},
  };
  const std::string root = "<root>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " " + c.fault.text);
    const faulty_run run = run_with_faults(layout, {c.fault});
    ASSERT_GE(run.lines.size(), 4u);
    std::string error = "[error] " + c.line;
    for (const auto& [mark, path] :
         {std::pair<std::string, std::string>{
              "<table>", testbed::game_path(root, scene_effect_table_path)},
          {"<effect>", testbed::game_path(root, effect_directory_path)}})
      if (const auto at = error.find(mark); at != std::string::npos)
        error.replace(at, mark.size(), path);
    strings wanted(run.lines.begin(), run.lines.begin() + 4);
    wanted.push_back(c.table ? error : "2 objects read!");
    wanted.push_back("Reading directory: " +
                     testbed::game_path(root, effect_model_directory_path) +
                     " . . . ");
    wanted.push_back("8 files found! ");
    if (!c.table) wanted.push_back(error);
    wanted.push_back("0 files removed!");
    EXPECT_EQ(run.lines, wanted);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.left, tree_of(layout, nullptr));
  }
}

// Another program writes an effect file as it is read, keeping its length:
// where the host lets it, the read is not trusted and nothing goes; where
// the host keeps it out, the run is as it would be without it.
TEST(Faults, AnEffectFileWrittenWhileItIsReadStopsEveryRemoval) {
  const client layout = sweep_cases[0].layout;
  const faulty_run clean = run_with_faults(layout, {});
  for (const unsigned call : {1u, 2u}) {
    SCOPED_TRACE(call);
    const faulty_run run = run_with_faults(
        layout, {rule(fault::rewrite, "<root>/effect/a.eff", call)});
    EXPECT_EQ(run.rewrites, host::readers_keep_writers_out ? 0u : 1u);
    if (host::readers_keep_writers_out) {
      EXPECT_EQ(run.lines, clean.lines);
      continue;
    }
    strings wanted(clean.lines.begin(), clean.lines.begin() + 7);
    wanted.push_back("[error] Error while reading file " +
                     testbed::game_path("<root>", effect_directory_path) +
                     "a.eff!");
    wanted.push_back("0 files removed!");
    EXPECT_EQ(run.lines, wanted);
    EXPECT_EQ(run.left, tree_of(layout, nullptr));
  }
}

// Memory running out while the table is read is told, and the run goes
// on without it; anywhere later the run stops there, as told.
TEST(Faults, MemoryRunningOutIsToldAndNothingMoreGoes) {
  const client layout = sweep_cases[0].layout;
  const faulty_run clean = run_with_faults(layout, {});
  fault_rule in_table = rule(fault::read, "sceneffectinfo");
  in_table.throws = true;
  fault_rule in_removal = rule(fault::remove, "", 2);
  in_removal.throws = true;

  const faulty_run table = run_with_faults(layout, {in_table});
  strings wanted(clean.lines.begin(), clean.lines.begin() + 4);
  wanted.push_back("[error] Unknown error!");
  wanted.insert(wanted.end(), clean.lines.begin() + 5, clean.lines.begin() + 7);
  wanted.push_back("0 files removed!");
  EXPECT_EQ(table.lines, wanted);
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.left, tree_of(layout, nullptr));

  // The second delete runs out: the report as far as the first, then the
  // line, the pause, and status 1.
  const faulty_run removal = run_with_faults(layout, {in_removal});
  ASSERT_FALSE(removal.lines.empty());
  EXPECT_EQ(removal.lines.back(), "[error] Unknown error!");
  const strings told(removal.lines.begin(), removal.lines.end() - 1);
  ASSERT_LT(told.size(), clean.lines.size());
  EXPECT_TRUE(std::equal(told.begin(), told.end(), clean.lines.begin()));
  EXPECT_EQ(std::count_if(told.begin(), told.end(),
                          [](const std::string& line) {
                            return line.starts_with("[ok] ");
                          }),
            1);
  EXPECT_EQ(removal.status, 1);
  EXPECT_EQ(removal.pauses, 1u);
}

TEST(Faults, AnExecutablePathThatCannotBeToldFailsTheClientCheck) {
  const faulty_run run =
      run_with_faults(sweep_cases[0].layout, {rule(fault::executable_path)});
  EXPECT_EQ(run.lines,
            (strings{"Trimwell by Quarnby from Harrowmere",
                     "Version 1.0 (05.05.2018)", "",
                     "[error] Please place the program in the root directory "
                     "of the game client!",
                     ""}));
  EXPECT_EQ(run.pauses, 1u);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.left, tree_of(sweep_cases[0].layout, nullptr));
}

TEST(Faults, AFailedDeleteIsReportedAndTheRestGoOn) {
  const client layout = sweep_cases[0].layout;
  const faulty_run clean = run_with_faults(layout, {});
  const faulty_run run =
      run_with_faults(layout, {rule(fault::remove, "fx03.lgo")});
  strings wanted = clean.lines;
  for (std::string& line : wanted)
    if (line == "[ok] Model removed: fx03")
      line = "[error] Can't remove model: fx03";
    else if (line.ends_with(" files removed!"))
      line = "1 files removed!";
  EXPECT_EQ(run.lines, wanted);
  EXPECT_TRUE(run.left.contains("model/effect/fx03.lgo"));
  EXPECT_FALSE(run.left.contains("model/effect/fx05.lgo"));
}

}  // namespace
}  // namespace trimwell

namespace trimwell {
namespace {

// Another program that changes the client as the second effect file opens,
// the first read: a mod manager swapping folders, an updater renaming a
// file into place.
// The run deletes only in the folder it listed, and stops where what it
// read may no longer be what the client holds.
TEST(Faults, AnotherProgramChangingTheClientMidRunTouchesNothingElse) {
  const client layout = {
      .table = records({"fx01"}),
      .models = {"fx01.lgo", "fx02.lgo", "fx03.lgo"},
      .effect_files = {{"a.eff", effect_file({"fx02.lgo"})},
                       {"b.eff", effect_file({"nothing.lgo"})}}};
  // Given the client and the effect file read first.
  using change = void (*)(const fs::path& root, const fs::path& read);
  const struct {
    const char* what;
    change act;
    strings errors;  // what the line that stops the removal may end with
  } cases[] = {
      {"the model folder swapped for a link to a folder outside",
       [](const fs::path& root, const fs::path&) {
         fs::rename(root / "model" / "effect", root / "model" / "moved");
         fs::create_directories(root / "outside");
         testbed::write_file(root / "outside" / "fx03.lgo", "outside");
         fs::create_directory_symlink(root / "outside",
                                      root / "model" / "effect");
       },
       {}},
      {"an effect file put in",
       [](const fs::path& root, const fs::path&) {
         testbed::write_file(root / "effect" / "new.eff", "fx03.lgo");
       },
       {"effect/new.eff"}},
      {"an effect file renamed before its read",
       [](const fs::path&, const fs::path& read) {
         const fs::path other =
             read.parent_path() /
             (read.filename() == "a.eff" ? "b.eff" : "a.eff");
         fs::rename(other, read.parent_path() / "0.eff");
       },
       {"effect/a.eff", "effect/b.eff"}},
      {"an effect file renamed after its read",
       [](const fs::path&, const fs::path& read) {
         fs::rename(read, read.parent_path() / "0.eff");
       },
       {"effect/0.eff"}},
      {"an effect file taken away after its read",
       [](const fs::path&, const fs::path& read) { fs::remove(read); },
       {"effect/"}},
      {"the effect folder swapped for another",
       [](const fs::path& root, const fs::path&) {
         fs::rename(root / "effect", root / "effect.old");
         fs::create_directory(root / "effect");
       },
       // Wine opens an entry by the folder's path: then the first file
       // that is not there.
       {"effect/", "effect/a.eff", "effect/b.eff"}},
      {"the table replaced by another",
       [](const fs::path& root, const fs::path&) {
         const fs::path table = root / "scripts" / "table";
         testbed::write_file(table / "new.bin", records({"fx03"}));
         fs::rename(table / "new.bin", table / "sceneffectinfo.bin");
       },
       {"scripts/table/sceneffectinfo.bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_directory top;
    const fs::path root = top.path / "client";
    testbed::make_client(root, layout);
    testbed::test_system host((root / host::tool_file_name).string());
    bool changed = false, kept_out = false;
    const std::string effects =
        testbed::game_path(root.string(), effect_directory_path);
    std::string first;  // the effect file opened first
    host.on_open = [&](const std::string& path) {
      if (changed || !path.starts_with(effects)) return;
      if (first.empty()) {
        first = path;
        return;
      }
      changed = true;
      try {
        c.act(root, host::to_path(first));
      } catch (const fs::filesystem_error&) {
        // Where the host keeps others from replacing what the tool holds
        // open, nothing changed.
        kept_out = true;
      }
    };
    if (c.errors.empty()) {
      std::error_code no_links;
      fs::create_directory_symlink(top.path, top.path / "probe", no_links);
      if (no_links) {
        std::cout << c.what << ": skipped, the host makes no links\n";
        continue;
      }
    }
    EXPECT_EQ(run(host), 0);
    EXPECT_TRUE(changed);
    const strings lines = lines_of(host.output);
    if (kept_out) {
      EXPECT_EQ(lines.back(), "1 files removed!");
      continue;
    }
    if (c.errors.empty()) {
      // The listed models went from the folder that was listed.
      EXPECT_EQ(testbed::read_file(root / "outside" / "fx03.lgo"), "outside");
      EXPECT_TRUE(fs::exists(root / "model" / "moved" / "fx01.lgo"));
      EXPECT_TRUE(fs::exists(root / "model" / "moved" / "fx02.lgo"));
      EXPECT_FALSE(fs::exists(root / "model" / "moved" / "fx03.lgo"));
      EXPECT_EQ(lines.back(), "1 files removed!");
      continue;
    }
    ASSERT_GE(lines.size(), 2u);
    const std::string& error = lines[lines.size() - 2];
    EXPECT_TRUE(error.starts_with("[error] ")) << error;
    EXPECT_TRUE(std::any_of(c.errors.begin(), c.errors.end(), [&](auto wanted) {
      for (char& ch : wanted)
        if (ch == '/') ch = host::path_separator();
      return error.ends_with(wanted + "!");
    })) << error;
    EXPECT_EQ(lines.back(), "0 files removed!");
    for (const char* model : {"fx01.lgo", "fx02.lgo", "fx03.lgo"})
      EXPECT_TRUE(fs::exists(root / "model" / "effect" / model)) << model;
  }
}

}  // namespace
}  // namespace trimwell

namespace trimwell {
namespace {

// A host whose random bytes count up from 1.
class counting_random : public testbed::test_system {
 public:
  using test_system::test_system;
  bool fill_random(void* buffer, std::size_t size) override {
    if (!test_system::fill_random(buffer, size)) return false;
    for (std::size_t i = 0; i < size; ++i)
      static_cast<unsigned char*>(buffer)[i] =
          static_cast<unsigned char>(i + 1);
    return true;
  }
};

TEST(Run, TakesItsHashKeyFromTheHostsRandomBytes) {
  counting_random host;
  const hash_key key = random_hash_key(host);
  EXPECT_EQ(key.k0, 0x0807060504030201u);
  EXPECT_EQ(key.k1, 0x100f0e0d0c0b0a09u);
  // Where the host gives none, the default key, and the run goes on.
  counting_random without("", {rule(fault::random)});
  const hash_key fallback = random_hash_key(without);
  EXPECT_EQ(fallback.k0, hash_key{}.k0);
  EXPECT_EQ(fallback.k1, hash_key{}.k1);
}

}  // namespace
}  // namespace trimwell
