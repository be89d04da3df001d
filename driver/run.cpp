#include "driver/run.h"

#include <cstdint>
#include <new>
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
  } catch (const std::bad_alloc&) {
    // Memory running out while the names go in: the table then names
    // nothing, as one that cannot be read.
    report.unknown_error();
    return {};
  }
}

// The models that nothing names go; gives how many went. Every file whose
// base name nothing names is tried, whatever its extension, so that the
// report tells of each one; only a model goes.
std::uint32_t remove_unused_models(host::system& host, report& report,
                                   const std::string& root,
                                   const table_reading& table,
                                   const effect_model_listing& listed) {
  // A table cut short may have lost the very names that keep models: its
  // player is told why nothing goes.
  if (table.cut_short) {
    report.failed({failure_kind::invalid_format, table.path});
    return 0;
  }
  if (!listed.directory) return 0;
  const hash_key key = random_hash_key(host);
  // Names outside ASCII match as the file system that opens them folds
  // their letters.
  const held_letter_case_fold fold = [&](std::string_view spelling) {
    return host.fold_letter_case(spelling);
  };
  const unused_files unused = find_unused_files(
      table.names, listed.files, key, fold, host.game_code_page(),
      [&](model_reference_search& search) -> std::optional<failure> {
        const std::string effect_directory =
            find_game_path(host, root, effect_directory_path);
        if (std::optional<failure> unread =
                read_effect_files(host, effect_directory, search, key))
          return unread;
        // What the table named may have changed meanwhile, as the effect
        // files may: where its path no longer leads to it as it was read,
        // nothing goes.
        if (!table.source || !table.source->unchanged())
          return failure{failure_kind::cannot_read_file, table.path};
        return std::nullopt;
      });
  if (unused.unread) {
    report.failed(*unused.unread);
    return 0;
  }
  const removal removed =
      remove_models(*listed.directory, unused.files.names());
  const std::uint32_t count =
      report.model_removals(unused.files.names(), removed.results);
  // The run stops here, having told what went.
  if (removed.ran_out) throw std::bad_alloc();
  return count;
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

  // What is present.
  const std::string model_directory =
      find_game_path(host, *root, effect_model_directory_path);
  report.reading_directory(model_directory);
  // A listing that fails or breaks off only leaves fewer models to try:
  // the report counts what it found, and says no more.
  const effect_model_listing listed = list_effect_models(host, model_directory);
  report.files_found(listed.file_count);

  // What goes: the models that neither the table nor an effect file names.
  const std::uint32_t removed_count =
      remove_unused_models(host, report, *root, table, listed);
  report.files_removed(removed_count);
  host.pause();
  return 0;
}

}  // namespace

hash_key random_hash_key(host::system& host) {
  std::uint64_t random[2];
  if (!host.fill_random(random, sizeof random)) return hash_key{};
  return hash_key{.k0 = random[0], .k1 = random[1]};
}

int run(host::system& host) {
  report report(host);
  // The one place for memory that runs out past the table's: nothing more
  // goes, and the player is still told before the window closes.
  try {
    return run_phases(host, report);
  } catch (const std::bad_alloc&) {
    report.unknown_error();
    host.pause();
    return 1;
  }
}

}  // namespace trimwell
