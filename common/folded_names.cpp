/*
 * Folds the names that have bytes outside ASCII in one pass, keeping each fold beside its name's
 * position, then answers whether a spelling's own fold is among them.
 */
#include "common/folded_names.h"

#include <algorithm>

namespace trimwell {

std::optional<std::size_t> folded_names::fold_position_of(
    std::size_t position) const {
  // A binary search, which needs positions ascending. With positions 2, 5 and 9, asking for 5
  // gives 1; asking for 6 lands on 9 and gives nothing.
  const auto found =
      std::lower_bound(positions.begin(), positions.end(), position);
  if (found == positions.end() || *found != position) return std::nullopt;
  return static_cast<std::size_t>(found - positions.begin());
}

folded_names fold_names_outside_ascii(name_source names,
                                      letter_case_fold fold) {
  folded_names folded;
  for (std::size_t position = 0; position < names.size(); ++position) {
    const std::string_view name = names[position];
    if (is_ascii(name)) continue;
    if (const std::optional<std::string_view> f = fold(name)) {
      folded.folds.push_back(*f);
      folded.positions.push_back(static_cast<std::uint32_t>(position));
    }
  }
  return folded;
}

// The index is built from folded_.folds, so folded_ must stay declared before index_ in the class.
folded_name_index::folded_name_index(name_source names, letter_case_fold fold,
                                     const hash_key& key)
    : folded_(fold_names_outside_ascii(names, fold)),
      index_(folded_.folds, key) {}

bool folded_name_index::has(std::string_view spelling,
                            letter_case_fold fold) const {
  // With no folds nothing can match, so the spelling is not even folded.
  if (folded_.folds.empty()) return false;
  const std::optional<std::string_view> f = fold(spelling);
  return f && index_.find(*f);
}

}  // namespace trimwell
