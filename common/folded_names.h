// Names outside ASCII as the file system folds their letters: "é" and "É"
// name one file on Windows. ASCII names need none of this, and most
// clients have none else, so it costs them nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/letter_case.h"
#include "common/name_index.h"
#include "common/names.h"

namespace trimwell {

// The folds of the names that have a byte outside ASCII and a fold, each
// beside the position of its name in the list it was made from.
struct folded_names {
  name_list folds;
  std::vector<std::uint32_t> positions;  // ascending

  // The position among the folds of the name at that position of the
  // list, if it has one.
  std::optional<std::size_t> fold_position_of(std::size_t position) const;
};

folded_names fold_names_outside_ascii(name_source names, letter_case_fold fold);

// Names looked up by their folds: a spelling finds a name that the file
// system takes for it.
class folded_name_index {
 public:
  folded_name_index(name_source names, letter_case_fold fold,
                    const hash_key& key);
  // The index holds the folds by their place.
  folded_name_index(const folded_name_index&) = delete;
  folded_name_index& operator=(const folded_name_index&) = delete;
  // Whether some name folds as the spelling does, by `fold`, the index's
  // own.
  bool has(std::string_view spelling, letter_case_fold fold) const;

 private:
  folded_names folded_;
  name_index index_;
};

}  // namespace trimwell
