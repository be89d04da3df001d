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
  // A search for the names of the list, which must outlive it, as must
  // fold: bytes outside ASCII name a model where fold folds them as it
  // folds the model's name.
  model_reference_search(name_source names, const hash_key& key,
                         letter_case_fold fold = bytes_only);

  // Searches the next bytes of a file; a name that began in the bytes
  // before is still found.
  void feed(std::string_view bytes);

  // Ends the file: the next bytes belong to another one.
  void end_file();

  // Whether the bytes searched so far name the model of the list's name at
  // that position.
  bool named(std::size_t position) const;

 private:
  // Marks the names that end at the dot of a ".lgo", with room bytes of
  // the file before it.
  void mark_names_before(const char* dot, std::size_t room);
  // The same for the names outside ASCII, as fold folds them.
  void mark_folded_before(const char* dot, std::size_t room);

  // A bit for each name of 8 bytes or more, by a hash of its last 8 (and
  // for endings_, of its length too): a ".lgo" after bytes that end no
  // name's last 8 costs one look, and a length that no name there has, one
  // more. Most of the ".lgo" in a client's effect files end models that
  // the search is not for.
  class bit_filter {
   public:
    explicit bit_filter(std::size_t names);
    void set(std::uint64_t hash);
    bool has(std::uint64_t hash) const {
      const std::uint64_t bit = hash >> shift_;
      return words_[bit / 64] >> (bit % 64) & 1;
    }

   private:
    std::vector<std::uint64_t> words_;
    unsigned shift_;
  };

  hash_key key_;
  name_index index_;
  std::vector<std::size_t> lengths_;  // the names' lengths, each once, in order
  bit_filter suffixes_, endings_;
  std::vector<bool> named_;  // by the first position
  std::string window_;  // padding, the end of the file so far, the new bytes

  // The names with a byte outside ASCII, whose letters the file system
  // may fold beyond A to Z, by their folds; none in most clients, whose
  // search then costs nothing more.
  struct folded_names {
    explicit folded_names(letter_case_fold with) : fold(with) {}
    letter_case_fold fold;
    name_list folds;
    std::vector<std::uint32_t> positions;  // of each among the names
    std::vector<std::size_t>
        lengths;                      // of their spellings, each once, in order
    std::optional<name_index> index;  // of the folds
    std::vector<bool> named;          // by the first equal fold
  } folded_;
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
