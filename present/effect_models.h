// The models present in the client's effect model directory.
#pragma once

#include <cstdint>
#include <string>

#include "common/names.h"
#include "host/host.h"

namespace trimwell {

struct present_models {
  // The base name of every file that is no directory, in the host's order,
  // as the game spells it; a name that the game cannot spell is left out,
  // since nothing of the client could name it, or be told not to.
  name_list names;
  std::uint32_t file_count = 0;  // every file, those left out included
  host::listing listing = host::listing::complete;  // how far it got
};

// Lists the directory; one that cannot be listed has no files, and one
// that breaks off has those listed so far. An entry whose kind cannot be
// told is no file here: nothing is done to it.
present_models list_effect_models(host::system& host,
                                  const std::string& directory);

}  // namespace trimwell
