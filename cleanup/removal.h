// Deciding which effect models nothing in the client names, and deleting
// them.
#pragma once

#include <cstdint>
#include <string>

#include "common/name_index.h"
#include "common/names.h"
#include "host/host.h"
#include "present/effect_models.h"
#include "references/effect_files.h"
#include "report/report.h"

namespace trimwell {

// Whether a table's names can tell used models from unused ones: a table
// whose names are all empty names nothing, like one without records.
bool names_something(const name_list& referenced_names);

// The listed files that the table does not name, by their positions among
// them, in list order.
class not_in_table {
 public:
  // None of the listed files, which must outlive it.
  explicit not_in_table(const listed_files& listed)
      : listed_(&listed), spellings_(*this) {}
  not_in_table(const not_in_table& other)
      : listed_(other.listed_),
        spellings_(*this),
        positions_(other.positions_) {}
  not_in_table& operator=(const not_in_table&) = delete;

  std::size_t size() const { return positions_.size(); }
  bool empty() const { return positions_.empty(); }
  void push_back(std::size_t listed_position) {
    positions_.push_back(static_cast<std::uint32_t>(listed_position));
  }
  // The file's exact name.
  std::string_view name(std::size_t position) const {
    return listed_->name(positions_[position]);
  }
  // Its base name as the game spells it: what the effect files are
  // searched for, by the same positions.
  std::string_view spelling(std::size_t position) const {
    return listed_->spelling(positions_[position]);
  }

  // The spellings as a list of names, by the same positions: what the
  // effect files are searched for.
  const spelling_list<not_in_table>& spellings() const { return spellings_; }

 private:
  const listed_files* listed_;
  spelling_list<not_in_table> spellings_;
  std::vector<std::uint32_t> positions_;
};

// The listed files whose base name no referenced name equals, ASCII letter
// case aside (the game opens its files that way), nor, for a name outside
// ASCII, folds alike with fold, in list order, repeats kept. Every file
// where the table names nothing: whether that may condemn them is the
// run's to say. Names are told equal by their keyed hashes: one that only
// shares a referenced name's hash, by a chance of 1 in 2^64, is kept.
not_in_table find_not_in_table(const name_list& referenced_names,
                               const listed_files& listed, const hash_key& key,
                               letter_case_fold fold = bytes_only);

// The exact names of the files whose base name the search did not find
// named either: what goes, in list order.
name_list find_unused_files(const not_in_table& not_in_table,
                            const model_reference_search& search);

// Whether a file name is a model's: it ends in ".lgo", in any ASCII letter
// case.
bool is_model(std::string_view file_name);

// Tries once to delete each file of the directory by its exact name, then
// writes a line for each with its base name, in list order, and gives the
// number deleted. Only a model is deleted: any other file's line says that
// its base name's model could not be removed, and the file stays. A line
// says that a model was removed only once it is gone. Where memory runs
// out, what went so far is told, and std::bad_alloc ends the removal.
std::uint32_t remove_models(host::directory& directory, report& report,
                            const name_list& file_names);

}  // namespace trimwell
