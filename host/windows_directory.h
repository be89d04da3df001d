// The Windows host's open files and the folders it holds open.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "host/windows_calls.h"
#include "host/windows_handles.h"
#include "host/windows_text.h"

namespace trimwell::host {

// A file open for reading, with its state and the path it was opened by;
// or neither, for an entry of a folder held open, whose listing tells both
// its state and a rename.
std::unique_ptr<readable_file> make_windows_file(
    const windows_calls& calls, const windows_text& text, unique_handle file,
    std::optional<handle_state> state = std::nullopt,
    std::optional<std::string> path = std::nullopt);

// A folder held open by its handle, which must be a directory's: its
// entries are opened relative to it, by the name alone, so that no path is
// walked again.
std::unique_ptr<directory> make_windows_directory(const windows_calls& calls,
                                                  const windows_text& text,
                                                  unique_handle folder);

}  // namespace trimwell::host
