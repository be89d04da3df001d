// What is present in the client's effect model directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/name_index.h"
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
    const std::uint32_t spelt = spellings_[position];
    if (spelt & spelt_apart) return other_spellings_[spelt & ~spelt_apart];
    return names_[position].substr(0, spelt);
  }
  const name_list& names() const { return names_; }

  // The spellings as a list of names, by the same positions.
  name_source spellings() const {
    return name_source::read_by<listed_files, spelling_at>(*this);
  }

  void push_back(std::string_view name, std::string_view spelling) {
    // Most spellings are the first bytes of the name itself, which need
    // no copy.
    if (spelling.data() == name.data() || name.starts_with(spelling)) {
      spellings_.push_back(static_cast<std::uint32_t>(spelling.size()));
    } else {
      spellings_.push_back(spelt_apart |
                           static_cast<std::uint32_t>(other_spellings_.size()));
      other_spellings_.push_back(spelling);
    }
    names_.push_back(name);
  }

 private:
  static std::string_view spelling_at(const listed_files& of,
                                      std::size_t position) {
    return of.spelling(position);
  }
  // Marks a spelling that is not the name's first bytes, kept apart.
  static constexpr std::uint32_t spelt_apart = 0x80000000;
  name_list names_;
  // For each name, the length of its first bytes that are its spelling,
  // or spelt_apart and the position of the spelling in other_spellings_.
  std::vector<std::uint32_t> spellings_;
  name_list other_spellings_;  // those that are not the name's own bytes
};

// Every file of the effect model directory that is no directory, in the
// host's order. A file whose name reaches no entry of its own, or whose
// base name the game cannot spell, is counted and nothing more: nothing of
// the client could name it, or be told not to.
struct effect_model_listing {
  // The directory as it was listed, held for the deletes: they go in it
  // and nowhere else, wherever it is moved meanwhile. Null where it could
  // not be opened.
  std::unique_ptr<host::directory> directory;
  listed_files files;
  std::uint32_t file_count = 0;  // every file, those left out included
};

// Opens the directory and lists it; one that cannot be listed has no
// files, and one that breaks off has those listed so far. An entry whose
// kind cannot be told is no file here: nothing is done to it.
[[nodiscard]] effect_model_listing list_effect_models(
    host::system& host, const std::string& directory);

}  // namespace trimwell
