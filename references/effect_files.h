// The client's effect files, which name the models that they draw: a model
// that the table does not name may still be in use through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trimwell {

// A search of effect files' bytes for names followed by ".lgo", ASCII
// letters in either case, whatever bytes stand around them: the formats are
// undocumented, and a model kept wrongly costs far less than one deleted
// wrongly. The names are indexed once; each ".lgo" met is then checked
// against the names that could end there, so the work grows with the bytes
// and the names, never with their product.
struct model_reference_search {
  struct slot {
    std::uint64_t hash = 0;   // of the name, letter case folded
    std::uint32_t entry = 0;  // the name's place in names + 1, or 0: free
    std::uint32_t length = 0;
  };
  std::vector<std::string_view> names;  // distinct, letter case folded apart
  std::vector<std::uint32_t> entries;   // each given name's place in names
  std::vector<slot> slots;              // open addressing over the names
  std::vector<std::uint64_t> filter;    // two bits set for each name
  std::vector<std::uint64_t> suffixes;  // a bit for each name's last bytes
  bool distinct_hashes = true;          // no two names share hash and length
  std::vector<std::uint8_t> lengths;    // lengths[n]: some name has n bytes
  std::vector<bool> named;              // named[i]: names[i] was found
  std::string window;  // the end of the file so far, then the new bytes
};

// A search for the names; the views must outlive it.
model_reference_search start_model_reference_search(
    const std::vector<std::string_view>& names);

// Searches the next bytes of a file; a name that began in the bytes before
// is still found.
void search_effect_bytes(model_reference_search& search,
                         std::string_view bytes);

// Ends the file: the next bytes belong to another one.
void end_effect_file(model_reference_search& search);

// Whether the bytes searched so far name the model of this name.
bool names_model(const model_reference_search& search, std::string_view name);

// Reads every file of the effect directory, in pieces, and tells for each
// name whether a file names its model. A missing directory names none.
// When the directory is there but cannot be listed whole, or a file cannot
// be read whole, it writes why and gives nullopt: a model that such a file
// names cannot be told from an unused one.
std::optional<std::vector<bool>> find_models_in_use(
    const std::string& directory, const std::vector<std::string_view>& names);

}  // namespace trimwell
