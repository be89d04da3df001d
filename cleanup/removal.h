// Deleting the effect models that the client no longer refers to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/names.h"

namespace trimwell {

// The present names that the referenced names lack, in list order, repeats
// kept. Names match only byte for byte, letter case included.
std::vector<std::string_view> find_unreferenced_models(
    const name_list& referenced_names, const name_list& present_names);

// Tries once to delete the model of every unreferenced present name that
// no effect file of the client names, writing a line for each attempt, and
// gives the number deleted. When an effect file cannot be read, nothing is
// deleted.
std::uint32_t remove_unreferenced_models(const std::string& client_root,
                                         const name_list& referenced_names,
                                         const name_list& present_names);

}  // namespace trimwell
