// The client's effect files, which name the models that they draw: a model
// that the table does not name may still be in use through them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "common/failure.h"
#include "common/folded_names.h"
#include "common/letter_case.h"
#include "common/name_index.h"
#include "common/names.h"
#include "common/open_table.h"
#include "common/reversed_trie.h"
#include "host/host.h"

namespace trimwell {

// A search of effect files' bytes for names followed by ".lgo", ASCII
// letters in either case, whatever bytes stand around them: the formats are
// undocumented, and a model kept wrongly costs far less than one deleted
// wrongly. From each ".lgo" met, a walk leftward finds the names that end
// there, and none reaches back past the ".lgo" before it: a name that
// holds ".lgo" itself is taken as named.
//
// What it costs, whatever the names and the bytes: the ".lgo" are found
// sixteen bytes at a time, in the same few steps for any bytes; each walk
// reads only the room back to the ".lgo" before, and no two walks share a
// byte of it, as their rooms lie end to end; and a walk costs at most a
// constant times its room (reversed_trie.h says why), as the walks of the
// folds do, a step for each byte that begins a character. Each name is
// marked once at most. So the work is at most a constant times the bytes
// read, plus the names once each.
class model_reference_search {
 public:
  // A search for the names of the list, which must outlive it; it keeps
  // its own copy of `fold`. Bytes outside ASCII name a model where, taken
  // from any byte as the code page takes characters apart, their
  // characters fold one by one as `fold` folds the model's name: as the
  // file system matches the name that the game's narrow calls make of
  // them.
  model_reference_search(name_source names, const hash_key& key,
                         held_letter_case_fold fold = bytes_only,
                         const code_page& page = {});
  // Its tries point into its own folds: neither copied nor moved.
  model_reference_search(const model_reference_search&) = delete;
  model_reference_search& operator=(const model_reference_search&) = delete;

  // Searches the next bytes of a file; a name that began in the bytes
  // before is still found.
  void feed(std::string_view bytes);

  // The same without a copy: where the next bytes of the file may go, a
  // piece of them at most, and then how many went there.
  std::span<char> room_for_bytes();
  void take(std::size_t count);

  // Ends the file: the next bytes belong to another one.
  void end_file();

  // Whether the bytes searched so far name the model of the list's name at
  // that position.
  bool named(std::size_t position) const;

  // How many ".lgo" the filter let through to a walk of every length: only
  // the tests ask, to hold a filter to filtering.
  std::size_t walks() const { return walks_; }

 private:
  // Marks the names that end at the dot of a ".lgo", with room bytes of
  // the file before it that no earlier ".lgo" takes.
  void mark_names_before(const char* dot, std::size_t room);
  // The same for the names outside ASCII, by their characters' folds.
  void mark_folded_before(const char* dot, std::size_t room);
  // The same in a single-byte code page, from the byte at first on.
  void mark_single_byte_folds_before(const char* first, const char* dot);
  // The most bytes of a character in a multi-byte code page.
  std::size_t longest_character_bytes() const {
    return page_.shape == code_page::kind::double_byte ? 2 : 4;
  }
  // The character of the length that ends at end, where one begins there
  // by either rule: as it stands, or U+FFFD for bytes that are none.
  std::optional<std::string_view> character_before(const char* end,
                                                   std::size_t length) const;
  // Where a chain of characters read leftward from the dot stands as it
  // crosses a line: at the first character's start at or below it.
  struct fold_chain {
    std::uint32_t below = 0;  // bytes from the line down to there, 0 to 3
    reversed_trie::cursor cursor;
    bool operator==(const fold_chain&) const = default;
  };
  // Walks the chains from their places at the line on, a character at a
  // time, marking the names they spell, down to the next line, line_step
  // bytes below, reading no byte before lowest: gives the chains there.
  void walk_folds_down(const char* line, const char* lowest,
                       std::span<const fold_chain> from,
                       std::vector<fold_chain>& to);
  // The fold of the character of those bytes; none where it has none.
  std::optional<std::string_view> fold_character(std::string_view bytes);
  // Moves the cursor of a walk of the folds leftward by the character's
  // fold: false where no name not yet marked goes on so.
  bool step_by_character(reversed_trie::cursor& at, std::string_view character);

  // A bit for each name of 8 bytes or more, by a hash of its last 8: a
  // ".lgo" after bytes that end no such name's last 8 walks only as far
  // as the shorter names reach. Most ".lgo" in a client's effect files end
  // models that the search is not for.
  class suffix_filter {
   public:
    suffix_filter(name_source names, const hash_key& key);
    // Whether some name may end in the 8 bytes before end.
    bool may_end(const char* end) const {
      const std::size_t bit = bit_of(end);
      return words_[bit / 64] >> (bit % 64) & 1;
    }
    // Where may_end will read, to fetch from memory first. A function that
    // fetches and gives nothing back, the compiler takes for one that does
    // nothing, and drops its calls.
    const std::uint64_t* word_for(const char* end) const {
      return &words_[bit_of(end) / 64];
    }
    std::size_t longest() const { return longest_; }
    bool any_short() const { return any_short_; }

   private:
    // The hash's share of the bits, by its top 32, as slot_range takes a
    // slot.
    std::size_t bit_of(const char* end) const {
      return static_cast<std::size_t>(
          (filter_hash(lower_ascii_word(load_word(end - 8)), key_) >> 32) *
              std::uint64_t{bits_} >>
          32);
    }
    hash_key key_;
    std::vector<std::uint64_t> words_;
    std::size_t bits_;
    std::size_t longest_ = 0;  // of the names
    bool any_short_ = false;   // whether some name is shorter than 8 bytes
  };

  hash_key key_;
  reversed_trie names_;
  suffix_filter suffixes_;
  std::size_t walks_ = 0;
  // The ".lgo" of a piece, then those that the filter lets through: each
  // step goes over them all, fetching from memory what the next reads, as
  // a system call between files leaves little of the search in the cache.
  std::vector<reversed_trie::ending> endings_;
  std::vector<reversed_trie::ending> walks_due_;

  // The names with a byte outside ASCII, whose letters the file system
  // may fold beyond A to Z, by their folds; none in most clients, whose
  // search then costs nothing more.
  held_letter_case_fold fold_;
  code_page page_;
  folded_names folded_;
  reversed_trie folds_;
  std::size_t fold_reach_ = 0;   // the most bytes that spell a fold
  bool any_ascii_fold_ = false;  // a name outside ASCII that folds into it
  // Each character's fold once asked, by its bytes: open addressing.
  static constexpr std::uint8_t no_fold = 0xff;
  struct folded_character {
    std::uint64_t bytes = 0;  // 0: free; else the bytes, and their count
    std::uint8_t length = 0;  // of the fold, or no_fold
    char fold[8] = {};
    bool free() const { return bytes == 0; }
  };
  // Made once a character is asked: most searches never fold one.
  std::optional<open_table<folded_character>> character_folds_;
  std::size_t character_count_ = 0;
  // Each step of a walk of the folds by a character once taken, by where
  // it stood and the character's bytes, in a table of one slot each
  // under the run's key: a file crafted against the names walks the same
  // deep run of their folds from every ".lgo", and a character then costs
  // one look at a table that stays in the cache, where its fold and its
  // steps through the trie cost a dozen.
  struct fold_step {
    reversed_trie::cursor from, to;
    std::uint32_t bytes = 0;  // the character's, packed
    std::uint8_t length = 0;  // of them; 0 where the slot is free
    bool goes_on = false;
  };
  // 16,384 slots, 384 KiB: a walk of a hundred characters deep that every
  // ".lgo" takes shares a slot for two of them or so, where 4,096 slots
  // share eight, each a fold and a step through the trie again.
  static constexpr unsigned fold_step_bits = 14;
  std::vector<fold_step> fold_steps_;
  // Each stretch of a walk of the folds once taken, from one line down to
  // the next, 32 bytes apart from the dot on, by the bytes it may read and
  // the chains it began with, in a table of one slot each under the run's
  // key. The slot is picked by a hash of every byte from the line to the
  // dot, which no step of the walk decides: the stretches of a deep walk
  // look their slots up one after another without waiting for each other,
  // where steps a character at a time each wait for the one before. A file
  // crafted against the names walks the same deep run of their folds from
  // every ".lgo", and then costs a look for each 32 bytes of it, where a
  // character costs one at the table of steps. Stretches where more than
  // two chains cross a line, which only UTF-8 can make (a double-byte
  // page's chains stand a byte apart there, one at each), are walked every
  // time.
  static constexpr std::size_t line_step = 32;
  // A stretch reads down to a character's length past the next line, and
  // a character's length above its own, past the ".lgo"'s dot.
  static constexpr std::size_t below_line = line_step + 4;
  static constexpr std::size_t text_words = (below_line + 4) / 8;
  static constexpr std::size_t memo_chains = 2;
  struct fold_run {
    // From below_line below the line to 4 above; 0 before the room.
    std::uint64_t text[text_words] = {};
    std::uint32_t reach = 0;       // bytes below the line, below_line at most
    std::uint32_t from_count = 0;  // 0 where the slot is free
    std::uint32_t to_count = 0;
    std::array<fold_chain, memo_chains> from, to;
  };
  // 4,096 slots, 416 KiB, made with the table of steps.
  static constexpr unsigned fold_run_bits = 12;
  std::vector<fold_run> fold_runs_;
  // The chains at a line and at the next.
  std::vector<fold_chain> chains_, next_chains_;
  // Where the walks of the fold's characters stand, at each byte left of
  // the dot that begins a character ending where a walk stood.
  struct folded_walk {
    const char* begin;
    reversed_trie::cursor cursor;
  };
  std::vector<folded_walk> folded_walks_;
  // In a single-byte code page, padding and the folds of the bytes before
  // a dot.
  std::string folded_window_;

  // Padding, the end of the file so far that a name may go on from, and
  // room for the next bytes.
  std::string window_;
  std::size_t kept_ = 0;         // bytes of the end so far, after padding
  std::uint64_t window_at_ = 0;  // where in the file they begin
  std::uint64_t taken_ = 0;      // where the last ".lgo"'s "lgo" begins
};

// Reads every entry of the effect directory that is not a directory, as it
// is listed, into the search; an entry whose kind cannot be told is read
// like a file. A missing directory names nothing. Gives why when the
// directory cannot be listed whole, or a file cannot be opened by its own
// name, or read to the length it had when it opened with no one writing
// to it meanwhile: a model that such a file names cannot be told from an
// unused one.
//
// The directory is held from its first listing to the end: each file is
// read in it by the name it lists, and a second listing after the reads
// must show every entry as the first did, by its name and its identity,
// and the path must still lead to the directory. Else a file may have been
// renamed or put in past the reads, and why is given as for a file that
// cannot be read (a name that the second listing shows anew), or as for a
// directory that cannot be read.
[[nodiscard]] std::optional<failure> read_effect_files(
    host::file_system& host, const std::string& directory,
    model_reference_search& search, const hash_key& key);

}  // namespace trimwell
