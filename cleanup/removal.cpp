#include "cleanup/removal.h"

#include <algorithm>
#include <new>
#include <vector>

#include "common/folded_names.h"

namespace trimwell {

bool names_something(const name_list& referenced_names) {
  return referenced_names.byte_count() != 0;
}

listed_selection find_not_in_table(const name_list& referenced_names,
                                   const listed_files& listed,
                                   const hash_key& key, letter_case_fold fold) {
  listed_selection unreferenced(listed);
  if (listed.empty()) return unreferenced;
  const name_index referenced(referenced_names, key);
  // The folds of the referenced names outside ASCII, once a listed one
  // needs them.
  std::optional<folded_name_index> folded;
  referenced.find_each(
      listed.spellings(), [&](std::size_t position, bool found) {
        if (found) return;
        const std::string_view spelling = listed.spelling(position);
        if (!is_ascii(spelling)) {
          if (!folded) folded.emplace(referenced_names, fold, key);
          if (folded->has(spelling, fold)) return;
        }
        unreferenced.push_back(position);
      });
  return unreferenced;
}

unused_files find_unused_files(const name_list& referenced_names,
                               const listed_files& listed, const hash_key& key,
                               const held_letter_case_fold& fold,
                               const code_page& page, reference_reading read) {
  // A table that names nothing tells no used model from an unused one:
  // every model would look unused.
  if (!names_something(referenced_names))
    return {.files = listed_selection(listed), .unread = {}};
  const listed_selection not_in_table =
      find_not_in_table(referenced_names, listed, key, fold);
  if (not_in_table.empty()) return {.files = not_in_table, .unread = {}};
  model_reference_search search(not_in_table.spellings(), key, fold, page);
  if (std::optional<failure> unread = read(search))
    return {.files = listed_selection(listed), .unread = std::move(unread)};
  return {.files = not_in_table.only(
              [&](std::size_t position) { return !search.named(position); }),
          .unread = {}};
}

bool is_model(std::string_view file_name) {
  return file_name.size() >= 4 &&
         equal_lowered(file_name.substr(file_name.size() - 4), ".lgo");
}

namespace {

// What became of each file's delete, in list order, and whether memory ran
// out before every file was tried.
struct attempts {
  std::vector<host::deletion> results;
  bool ran_out = false;
};

// Tries once to delete each model. The results' room is taken first, so
// that memory that runs out in a delete leaves what went so far told.
attempts try_deletes(host::directory& directory, name_source file_names) {
  attempts tried;
  tried.results.reserve(file_names.size());
  // Which are models, told first in one pass over the names: after each
  // delete the cache holds the system's data, not the next name.
  std::vector<bool> models(file_names.size());
  for (std::size_t position = 0; position < file_names.size(); ++position)
    models[position] = is_model(file_names[position]);
  try {
    for (std::size_t position = 0; position < file_names.size(); ++position)
      tried.results.push_back(models[position]
                                  ? directory.delete_file(file_names[position])
                                  : host::deletion::refused);
  } catch (const std::bad_alloc&) {
    tried.ran_out = true;
  }
  return tried;
}

// Whether a marked file went: it no longer stands, or stands only marked
// for deletion, held open by another program. The host's looks may still
// run out of memory, as any of its calls with a name may.
bool went(host::directory& directory, std::string_view name) {
  return !directory.exists(name) || directory.pending_deletion(name);
}

// A strict order of names that costs no call into the C library: by
// length, then by their bytes eight at a time as numbers. Not the
// alphabet's order: the sorts and the searches below need only agree. A
// listing may hold tens of thousands of names, each looked for among the
// marked ones.
struct by_bytes {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    std::size_t at = 0;
    for (; at + 8 <= a.size(); at += 8) {
      const std::uint64_t x = load_word(a.data() + at);
      const std::uint64_t y = load_word(b.data() + at);
      if (x != y) return x < y;
    }
    for (; at < a.size(); ++at)
      if (a[at] != b[at])
        return static_cast<unsigned char>(a[at]) <
               static_cast<unsigned char>(b[at]);
    return false;
  }
};

// Tells the deletes that the host only marked: gone where one listing of
// the directory, taken after them all, no longer shows the file, or shows
// it marked for deletion and held open by another program. One listing
// for them all: under Wine a look at a name that is gone reads the whole
// folder, which a look after each delete would do for every model.
std::vector<host::deletion> confirm_by_listing(
    host::directory& directory, name_source file_names,
    std::vector<host::deletion> results) {
  std::vector<std::string_view> marked;
  for (std::size_t position = 0; position < results.size(); ++position)
    if (results[position] == host::deletion::marked)
      marked.push_back(file_names[position]);
  std::sort(marked.begin(), marked.end(), by_bytes{});
  // Exact names: a file system may hold both "fx.lgo" and "FX.lgo".
  std::vector<std::string_view> standing;
  const host::listing listing =
      directory.list([&](const host::directory_entry& entry) {
        const auto found = std::lower_bound(marked.begin(), marked.end(),
                                            entry.name, by_bytes{});
        if (found != marked.end() && !by_bytes{}(entry.name, *found))
          standing.push_back(*found);
        return true;
      });
  std::sort(standing.begin(), standing.end(), by_bytes{});
  // A listing that did not end tells nothing of the names it did not
  // reach: those are looked at one by one, at whatever cost.
  const bool whole = listing == host::listing::complete;
  for (std::size_t position = 0; position < results.size(); ++position) {
    if (results[position] != host::deletion::marked) continue;
    const std::string_view name = file_names[position];
    const bool stands = std::binary_search(standing.begin(), standing.end(),
                                           name, by_bytes{}) ||
                        (!whole && directory.exists(name));
    results[position] = !stands || directory.pending_deletion(name)
                            ? host::deletion::gone
                            : host::deletion::refused;
  }
  return results;
}

// The results with every marked delete told as gone or refused. Where
// memory runs out for the one listing, each is looked at by itself.
// Once memory has run out, nothing more is allocated here. Memory may run
// out in the listing (its sorts and its host calls) and in each look
// (the host's calls): nowhere else.
std::vector<host::deletion> confirm_marked(host::directory& directory,
                                           name_source file_names,
                                           std::vector<host::deletion> results,
                                           bool ran_out) {
  if (std::find(results.begin(), results.end(), host::deletion::marked) ==
      results.end())
    return results;
  if (!ran_out) {
    try {
      // A copy, not results itself: if memory runs out in the listing, the
      // looks below still have every result whole.
      return confirm_by_listing(directory, file_names, results);
    } catch (const std::bad_alloc&) {
      // Looked at one by one below.
    }
  }
  for (std::size_t position = 0; position < results.size(); ++position) {
    if (results[position] != host::deletion::marked) continue;
    bool gone = false;
    try {
      gone = went(directory, file_names[position]);
    } catch (const std::bad_alloc&) {
      // Not known to be gone: told as not removed.
    }
    results[position] = gone ? host::deletion::gone : host::deletion::refused;
  }
  return results;
}

}  // namespace

removal remove_models(host::directory& directory, name_source file_names) {
  attempts tried = try_deletes(directory, file_names);
  return {.results = confirm_marked(directory, file_names,
                                    std::move(tried.results), tried.ran_out),
          .ran_out = tried.ran_out};
}

}  // namespace trimwell
