// Deciding which effect models nothing in the client names, and deleting
// them.
#pragma once

#include <cstdint>
#include <string>

#include "common/names.h"
#include "common/report.h"
#include "host/host.h"
#include "references/effect_files.h"

namespace trimwell {

// Whether a table's names can tell used models from unused ones: a table
// whose names are all empty names nothing, like one without records, and
// must not condemn every model.
bool names_something(const name_list& referenced_names);

// The present names that no referenced name equals, ASCII letter case
// aside (the game opens its files that way), in list order, repeats kept.
name_list find_unreferenced_models(const name_list& referenced_names,
                                   const name_list& present_names);

// Tries once to delete the model of every unreferenced name that the
// search did not find named, in list order, writing a line for each
// attempt, and gives the number deleted.
std::uint32_t remove_models(host::system& host, report& report,
                            const std::string& model_directory,
                            const name_list& unreferenced_names,
                            const model_reference_search& search);

}  // namespace trimwell
