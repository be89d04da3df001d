// The models present in the client's effect model directory.
#pragma once

#include <string>

#include "common/names.h"

namespace trimwell {

// Appends the base name of every entry of the directory that is not a
// directory, in the host's order, and writes the two listing lines. A
// directory that cannot be listed counts 0 files; it is not an error.
void list_effect_models(const std::string& directory, name_list& present_names);

}  // namespace trimwell
