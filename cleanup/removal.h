// Deciding which effect models nothing in the client names, and deleting
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/code_page.h"
#include "common/failure.h"
#include "common/function_ref.h"
#include "common/letter_case.h"
#include "common/name_index.h"
#include "common/names.h"
#include "host/host.h"
#include "present/effect_models.h"
#include "references/effect_files.h"

namespace trimwell {

// Whether a table's names can tell used models from unused ones: a table
// whose names are all empty names nothing, like one without records.
[[nodiscard]] bool names_something(const name_list& referenced_names);

// Some of the listed files, which must outlive it, by their positions
// among them, in list order: those the table does not name, and of them
// those that nothing names. Their names are read from the listing, never
// copied: a client has hundreds of thousands.
class listed_selection {
 public:
  // None of the listed files.
  explicit listed_selection(const listed_files& listed) : listed_(&listed) {}

  std::size_t size() const { return positions_.size(); }
  bool empty() const { return positions_.empty(); }
  void push_back(std::size_t listed_position) {
    positions_.push_back(static_cast<std::uint32_t>(listed_position));
  }
  // The file's exact name.
  std::string_view name(std::size_t position) const {
    return listed_->name(positions_[position]);
  }
  // Its base name as the game spells it.
  std::string_view spelling(std::size_t position) const {
    return listed_->spelling(positions_[position]);
  }

  // The exact names, and the spellings, as lists by the same positions:
  // what the deletes take, and what the effect files are searched for.
  name_source names() const {
    return name_source::read_by<listed_selection, name_at>(*this);
  }
  name_source spellings() const {
    return name_source::read_by<listed_selection, spelling_at>(*this);
  }

  // The same listed files, but only those at the positions of this one
  // that keep says to keep.
  template <typename Keep>
  listed_selection only(Keep&& keep) const {
    listed_selection kept(*listed_);
    for (std::size_t position = 0; position < size(); ++position)
      if (keep(position)) kept.positions_.push_back(positions_[position]);
    return kept;
  }

 private:
  static std::string_view name_at(const listed_selection& of,
                                  std::size_t position) {
    return of.name(position);
  }
  static std::string_view spelling_at(const listed_selection& of,
                                      std::size_t position) {
    return of.spelling(position);
  }
  const listed_files* listed_;
  std::vector<std::uint32_t> positions_;
};

// The listed files whose base name no referenced name equals, ASCII letter
// case aside (the game opens its files that way), nor, for a name outside
// ASCII, folds alike with fold, in list order, repeats kept. Every file
// where the table names nothing: whether that may condemn them is the
// run's to say. Names are told equal by their keyed hashes: one that only
// shares a referenced name's hash, by a chance of 1 in 2^64, is kept.
[[nodiscard]] listed_selection find_not_in_table(
    const name_list& referenced_names, const listed_files& listed,
    const hash_key& key, letter_case_fold fold = bytes_only);

// Feeds the client's effect files to the search; gives why where they
// cannot be read whole, or what the table named may have changed since.
using reference_reading =
    function_ref<std::optional<failure>(model_reference_search& search)>;

// What goes, in list order, and, where nothing may, why.
struct unused_files {
  listed_selection files;
  std::optional<failure> unread;
};

// The one decision of what goes: the listed files whose base name the
// table does not name (as find_not_in_table finds them), and of those the
// ones that the effect files, which read feeds to a search for them, do
// not name either. Where the table names nothing or every listed file,
// nothing goes, or nothing more, and read is not called; where it gives
// why, nothing goes.
[[nodiscard]] unused_files find_unused_files(const name_list& referenced_names,
                                             const listed_files& listed,
                                             const hash_key& key,
                                             const held_letter_case_fold& fold,
                                             const code_page& page,
                                             reference_reading read);

// Whether a file name is a model's: it ends in ".lgo", in any ASCII letter
// case.
[[nodiscard]] bool is_model(std::string_view file_name);

// What became of each file tried, in list order: gone only once it went,
// else refused. Where memory ran out, the files after it were not tried,
// and the run must end once what went is told.
struct removal {
  std::vector<host::deletion> results;
  bool ran_out = false;
};

// Tries once to delete each file of the directory by its exact name. Only
// a model is deleted: any other file is refused, and stays.
[[nodiscard]] removal remove_models(host::directory& directory,
                                    name_source file_names);

}  // namespace trimwell
