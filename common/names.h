// Names as the tool passes them between its phases.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trimwell {

// Names in the order they were met; equal names stand side by side.
using name_list = std::vector<std::string>;

// The name less its extension: the bytes before the last '.', wherever it
// stands; a name without a '.' is its own base name.
std::string base_name(std::string_view name);

}  // namespace trimwell
