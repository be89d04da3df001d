// How the effect search's fuzz targets take their input apart, and feed
// the files: names, each ended by '\n', then '\n' again, then the bytes of
// the files, which a 0xff byte separates; the first byte of each file sets
// the length of the pieces it is fed in.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "references/effect_files.h"

namespace trimwell::fuzzing {

struct names_and_files {
  std::vector<std::string_view> names;
  std::vector<std::string_view> files;
};

inline names_and_files take_apart(std::string_view input,
                                  std::size_t most_names) {
  names_and_files made;
  while (made.names.size() < most_names) {
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos || end == 0) break;
    made.names.push_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  if (!input.empty() && input.front() == '\n') input.remove_prefix(1);
  for (std::size_t end; (end = input.find('\xff')) != std::string_view::npos;
       input.remove_prefix(end + 1))
    made.files.push_back(input.substr(0, end));
  made.files.push_back(input);
  return made;
}

// Feeds each file to the search in its pieces, and ends it.
inline void feed_in_pieces(model_reference_search& search,
                           const std::vector<std::string_view>& files) {
  for (std::string_view file : files) {
    const std::size_t piece =
        file.empty() ? 1 : 1 + static_cast<unsigned char>(file.front()) % 64;
    for (std::size_t at = 0; at < file.size(); at += piece)
      search.feed(file.substr(at, piece));
    search.end_file();
  }
}

}  // namespace trimwell::fuzzing
