// What is present in the client's effect model directory.
#pragma once

#include <cstdint>
#include <string>

#include "common/names.h"
#include "host/host.h"

namespace trimwell {

// The files of a directory, each by its exact name beside its base name
// as the game spells it, in the host's order. A file whose name reaches
// no entry of its own, or whose base name the game cannot spell, is
// counted and nothing more: nothing of the client could name it, or be
// told not to.
struct listed_files {
  name_list names;      // each file's name, as the host listed it
  name_list spellings;  // the base name of the name at the same position
  std::uint32_t file_count = 0;  // every file, those left out included
  host::listing listing = host::listing::complete;  // how far it got
};

// Lists the directory; one that cannot be listed has no files, and one
// that breaks off has those listed so far. An entry whose kind cannot be
// told is no file here: nothing is done to it.
listed_files list_effect_models(host::system& host,
                                const std::string& directory);

}  // namespace trimwell
