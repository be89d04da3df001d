#include "driver/run.h"

#include <cstdint>
#include <optional>
#include <string>

#include "cleanup/removal.h"
#include "client/layout.h"
#include "common/name_index.h"
#include "common/names.h"
#include "present/effect_models.h"
#include "references/effect_files.h"
#include "references/scene_effect_table.h"
#include "report/report.h"

namespace trimwell {

namespace {

// This run's own hash key; the default one where the host gives no random
// bytes, which costs only speed on a table crafted against it.
hash_key random_hash_key(host::system& host) {
  std::uint64_t random[2];
  if (!host.fill_random(random, sizeof random)) return hash_key{};
  return hash_key::from_random(random[0], random[1]);
}

// What the table names. A table that cannot be read is reported and the
// run goes on, but removes nothing: it names nothing, and every model would
// look unused.
table_reading read_table(host::system& host, report& report,
                         const std::string& root) {
  try {
    const std::string path =
        find_game_path(host, root, scene_effect_table_path);
    report.reading_file(path);
    table_reading table = read_scene_effect_table(host, path);
    if (table.failed)
      report.failed(*table.failed);
    else
      report.objects_read(static_cast<std::uint32_t>(table.names.size()));
    return table;
  } catch (...) {
    // In practice memory running out while the names go in: the table then
    // names nothing, as one that cannot be read.
    report.unknown_error();
    return {};
  }
}

// The run through its phases, each in turn.
int run_phases(host::system& host, report& report) {
  const std::optional<std::string> root = find_client_root(host);
  report.banner();
  // A tool that cannot tell where it stands cannot tell a client either.
  if (!root || !check_client(host, *root)) {
    report.not_a_client();
    host.pause();
    return 0;
  }

  const table_reading table = read_table(host, report, *root);
  const name_list& referenced = table.names;

  // What is present.
  const std::string model_directory =
      find_game_path(host, *root, effect_model_directory_path);
  report.reading_directory(model_directory);
  // A listing that fails or breaks off only leaves fewer models to try:
  // the report counts what it found, and says no more.
  const effect_model_listing listed = list_effect_models(host, model_directory);
  report.files_found(listed.file_count);

  // What goes: the models that neither the table nor an effect file names.
  // Every file whose base name nothing names is tried, whatever its
  // extension, so that the report tells of each one; only a model goes.
  std::uint32_t removed_count = 0;
  const hash_key key = random_hash_key(host);
  // Names outside ASCII match as the file system that opens them folds
  // their letters.
  const auto fold = [&](std::string_view spelling) {
    return host.fold_letter_case(spelling);
  };
  const not_in_table unreferenced =
      find_not_in_table(referenced, listed.files, key, fold);
  if (!unreferenced.empty()) {
    model_reference_search search(unreferenced, key, fold);
    const std::optional<failure> unread = read_effect_files(
        host, find_game_path(host, *root, effect_directory_path), search);
    if (unread)
      report.failed(*unread);
    else
      removed_count = remove_models(host, report, model_directory,
                                    find_unused_files(unreferenced, search));
  }

  report.files_removed(removed_count);
  host.pause();
  return 0;
}

}  // namespace

int run(host::system& host) {
  report report(host);
  // The one place for what escapes a phase, in practice memory running out
  // past the table's: nothing more goes, and the player is still told
  // before the window closes.
  try {
    return run_phases(host, report);
  } catch (...) {
    report.unknown_error();
    host.pause();
    return 1;
  }
}

}  // namespace trimwell
