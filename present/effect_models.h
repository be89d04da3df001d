// What is present in the client's effect model directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/names.h"
#include "host/host.h"

namespace trimwell {

// Files by their exact names, each beside its base name as the game spells
// it, in the order they were met.
class listed_files {
 public:
  std::size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  // The name as the host listed it.
  std::string_view name(std::size_t position) const { return names_[position]; }
  // Its base name as the game spells it.
  std::string_view spelling(std::size_t position) const {
    const std::string_view other = other_spellings_[position];
    return other.empty() ? base_name(names_[position]) : other;
  }
  const name_list& names() const { return names_; }

  void push_back(std::string_view name, std::string_view spelling) {
    names_.push_back(name);
    // Most spellings are the base name's own bytes, which need no copy.
    other_spellings_.push_back(spelling == base_name(name) ? "" : spelling);
  }

 private:
  name_list names_;
  // Where a spelling is not its base name's own bytes (a name outside
  // ASCII on Windows), the spelling; else empty.
  name_list other_spellings_;
};

// Every file of the effect model directory that is no directory, in the
// host's order. A file whose name reaches no entry of its own, or whose
// base name the game cannot spell, is counted and nothing more: nothing of
// the client could name it, or be told not to.
struct effect_model_listing {
  listed_files files;
  std::uint32_t file_count = 0;  // every file, those left out included
};

// Lists the directory; one that cannot be listed has no files, and one
// that breaks off has those listed so far. An entry whose kind cannot be
// told is no file here: nothing is done to it.
effect_model_listing list_effect_models(host::system& host,
                                        const std::string& directory);

}  // namespace trimwell
