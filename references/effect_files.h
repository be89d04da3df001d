// The client's effect files, which name the models that they draw: a model
// that the table does not name may still be in use through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/name_index.h"
#include "common/names.h"
#include "host/host.h"

namespace trimwell {

// A search of effect files' bytes for names followed by ".lgo", ASCII
// letters in either case, whatever bytes stand around them: the formats are
// undocumented, and a model kept wrongly costs far less than one deleted
// wrongly. Each ".lgo" met is checked against the names that could end
// there, so the work grows with the bytes and the names, never with their
// product.
class model_reference_search {
 public:
  // A search for the names of the list, which must outlive it.
  model_reference_search(const name_list& names, const hash_key& key);

  // Searches the next bytes of a file; a name that began in the bytes
  // before is still found.
  void feed(std::string_view bytes);

  // Ends the file: the next bytes belong to another one.
  void end_file();

  // Whether the bytes searched so far name the model of the list's name at
  // that position.
  bool named(std::size_t position) const;

 private:
  void mark_names_before(std::string_view bytes, std::size_t dot);

  std::vector<std::uint32_t> first_;  // the first position of each name
  hash_key key_;
  name_index index_;
  std::vector<bool> lengths_;            // lengths_[n]: some name has n bytes
  std::vector<std::uint64_t> suffixes_;  // a bit for each name's last bytes
  std::vector<bool> named_;              // by the first position
  std::string window_;  // the end of the file so far, then the new bytes
};

// Reads every entry of the effect directory that is not a directory, as it
// is listed, into the search; an entry whose kind cannot be told is read
// like a file. A missing directory names nothing. Gives why when the
// directory cannot be listed whole, or a file cannot be opened by its own
// name, or read to the length it had when it opened with no one writing
// to it meanwhile: a model that such a file names cannot be told from an
// unused one.
std::optional<failure> read_effect_files(host::system& host,
                                         const std::string& directory,
                                         model_reference_search& search);

}  // namespace trimwell
