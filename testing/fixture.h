// Builds client trees for the tests, the demo and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/letter_case.h"
#include "common/names.h"

namespace trimwell::testbed {

namespace fs = std::filesystem;

// Bytes of a scene effect table: the record size, then one record per
// name. The bytes around each name field are filled with noise, which the
// reader must pass over.
std::string records(const std::vector<std::string>& names,
                    std::uint32_t record_size = 80);

// The table with its record size changed, the records left as they are.
std::string with_record_size(std::string table, std::uint32_t record_size);

// Bytes of an effect file that names the given models, each file name as
// the game stores it: behind binary fields and a float 1.0, zero-ended.
std::string effect_file(const std::vector<std::string>& model_files);

// A client tree to build. The table is left out when it is empty, and so
// is the effect directory when it has no files.
struct client {
  bool engine_library = true;
  std::string table;
  std::vector<std::string> models;             // files in the model directory
  std::vector<std::string> model_directories;  // subdirectories there
  std::map<std::string, std::string> effect_files;  // name to bytes
};

void make_client(const fs::path& root, const client& layout);

// The client of a typical run: a table naming fx01 and fx02, the models
// fx01.lgo to fx04.lgo, and an effect file glow.eff naming fx04.lgo.
client demo_client();

// A path beneath the client root as the tool shows it where every folder
// is spelt as the tool spells it: the root, then the relative path with
// the host's separator.
std::string game_path(std::string_view client_root,
                      std::string_view relative_path);

fs::path engine_library_file(const fs::path& root);
fs::path scene_effect_table_file(const fs::path& root);
fs::path effect_model_directory(const fs::path& root);
fs::path effect_directory(const fs::path& root);

void write_file(const fs::path& path, std::string_view bytes);
std::string read_file(const fs::path& path);

// Links in the model directory of the client at root, to what lies in its
// outside/ directory: dir.lgo and linked to a directory, gone.lgo to
// nothing, locked.lgo to a file whose owner may not write it, and free.lgo
// to one that may go. Only free.lgo may be deleted, as a link.
void make_model_links(const fs::path& root);

// A client at the scale of a real one, for the benchmark.
struct synthetic_client {
  std::size_t models = 0;           // entries in the model directory
  std::size_t records = 0;          // records in the table
  double referenced = 0.5;          // share of the .lgo models the table names
  std::size_t effect_files = 2000;  // files in the effect directory
  std::size_t effect_name_length = 0;  // their names' length; 0: short
};

// Makes it at root: mostly .lgo models, every 20th entry a file of another
// kind and every 1000th a subdirectory, with names of the game's shape;
// the records name the referenced models in turn, in another order than
// the directory's, some with another extension; and an effect directory of
// about 10 MB in effect_files files that name models, the table's and
// others.
// The same sizes always give the same client.
void make_synthetic_client(const fs::path& root, const synthetic_client& size);

// The inputs that cost a search of effect files the most, each beside a
// random one of the same size: as many names of the same lengths, and as
// many bytes with as many ".lgo". Each shape walks deep or often without
// finding a name, as a file crafted against the names would.
enum class search_shape {
  binary,         // every string of k letters a and b, then one word
  long_edges,     // k levels of two 15-byte blocks each
  one_long_run,   // "b" and then k "a" for every k up to 250
  shared_ending,  // 240 names of lengths 8 to 247 that end alike
  ends_of_one,    // "x" and then each end of one string
  runs,           // "a" k times for every k up to 240
  dots,           // nothing but '.' in the file
  mixed_lengths,  // binary's names, and "x" and each shorter string of a
                  // and b before the word, against k - 1 letters
  fold_run,       // in code page 936's bytes: 64 names, each a character
                  // of its own and then 1 to k times 中, against k times
                  // 中: a walk of folds k characters deep
  fold_runs_apart,  // 4,096 names of 中 k times between a character of
                    // their own and two others, against one of them: as
                    // many deep walks apart as names
};
inline constexpr const char* search_shape_names[] = {
    "binary", "long_edges", "one_long_run",  "shared_ending", "ends_of_one",
    "runs",   "dots",       "mixed_lengths", "fold_run", "fold_runs_apart"};
struct search_case {
  std::vector<std::string> names;  // the names searched for
  std::string bytes;               // one effect file's
};
search_case make_search_case(search_shape shape, bool crafted, std::size_t k,
                             std::size_t file_size);

// A client at root whose models are the case's names, each made length
// bytes long by bytes of its own in front where length is more, which its
// table does not name, and whose one effect file holds the case's bytes.
// The models are read-only: a run tries each and keeps it.
void make_search_client(const fs::path& root, search_shape shape, bool crafted,
                        std::size_t k, std::size_t file_size,
                        std::size_t length = 0);

// Every entry below root: its path relative to root, with '/' between
// components, mapped to the file's bytes (a link's: what it leads to), to
// "<dir>" for a directory, "<dangling link>" for a link whose target
// cannot be told, or "<special>" for a pipe or a device, which are never
// opened.
std::map<std::string, std::string> read_tree(const fs::path& root);

// A letter_case_fold for tests of names outside ASCII, as a file system
// that spells its names in Latin-1 might fold them: the letters 0xE0 to
// 0xFE but 0xF7 (a to y with their marks) as 0xC0 to 0xDE, and nothing
// for a byte 0x80 to 0x9F, which spells nothing there.
struct latin1_letter_case {
  std::optional<std::string_view> operator()(std::string_view spelling) const;
  mutable std::string folded;
};

// The names of a list, to compare and print.
std::vector<std::string> names_of(const name_list& names);

// Whether the host lets a test make a link (Windows under Wine does not).
bool host_makes_links();

// A new empty directory that is removed with everything in it when the
// object goes.
struct temp_directory {
  temp_directory();
  // Made in parent rather than in the system's temporary folder.
  explicit temp_directory(const fs::path& parent);
  ~temp_directory();
  temp_directory(const temp_directory&) = delete;
  temp_directory& operator=(const temp_directory&) = delete;
  fs::path path;
};

}  // namespace trimwell::testbed
