// How the file system that opens the game's files matches names outside
// ASCII: by a fold of their letters that the host makes.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/function_ref.h"

namespace trimwell {

// A name spelt in the game's code page, with every letter as the file
// system that opens the game's files folds it, in a form of the host's own:
// two spellings that it folds alike name one file. Nothing where the
// bytes spell nothing in that code page. Names of ASCII bytes need none:
// their letters fold from A to Z alone. The fold lasts until the next call.
using letter_case_fold =
    function_ref<std::optional<std::string_view>(std::string_view spelling)>;

// A fold that its holder keeps for as long as it lives: a copy of the
// callable, never a view of one, which could outlive what it views.
class held_letter_case_fold {
 public:
  template <typename Callable>
  requires(!std::is_same_v<std::decay_t<Callable>, letter_case_fold> &&
           !std::is_same_v<std::decay_t<Callable>, held_letter_case_fold>)
      held_letter_case_fold(Callable call)  // NOLINT: made from any callable
      : call_(std::move(call)) {}
  std::optional<std::string_view> operator()(std::string_view spelling) const {
    return call_(spelling);
  }

 private:
  std::function<std::optional<std::string_view>(std::string_view)> call_;
};

// Where the file system tells names apart by their bytes alone.
inline constexpr auto bytes_only =
    [](std::string_view) -> std::optional<std::string_view> {
  return std::nullopt;
};

}  // namespace trimwell
