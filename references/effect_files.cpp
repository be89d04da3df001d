#include "references/effect_files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "common/model_endings.h"
#include "common/paths.h"

namespace trimwell {

namespace {

constexpr std::size_t piece_size = 64 * 1024;

// Zero bytes before the window's own, so that a word read to the left of a
// name's first byte stays inside it; and room after its bytes for what the
// search for ".lgo" reads past them.
constexpr std::size_t padding = 8;
constexpr std::size_t tail = 32;

// The most bytes of a file that can spell a fold of so many bytes: two
// for each byte of it in any code page, with room to spare.
constexpr std::size_t spelling_bytes_per_fold_byte = 4;

// The most characters' folds kept at once: a text's own characters fit,
// and a file of a million distinct ones costs no more.
constexpr std::size_t most_cached_characters = std::size_t{1} << 14;

// A character's 1 to 4 bytes, each in its own byte of a word.
constexpr std::uint32_t packed_bytes(std::string_view character) {
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < character.size(); ++i)
    packed |= std::uint32_t{static_cast<unsigned char>(character[i])} << 8 * i;
  return packed;
}

// U+FFFD in UTF-8: what bytes that are no character become.
constexpr std::string_view replacement_character = "\xef\xbf\xbd";

bool holds_model_ending(std::string_view name) {
  for (std::size_t at = name.find('.'); at != std::string_view::npos;
       at = name.find('.', at + 1))
    if (at + 4 <= name.size() && equal_lowered(name.substr(at, 4), ".lgo"))
      return true;
  return false;
}

// What an entry is known by: its exact name, its identity as the drive
// keeps it, and, for a file that was read, its state as read.
std::uint64_t entry_hash(std::string_view name, std::uint64_t identity,
                         const std::optional<host::file_state>& state,
                         const hash_key& key) {
  keyed_hash hash(key);
  hash.add_word(hash_exact(name, key));
  hash.add_word(identity);
  if (state) {
    hash.add_word(state->size);
    hash.add_word(static_cast<std::uint64_t>(state->written));
    hash.add_word(static_cast<std::uint64_t>(state->changed));
  }
  return hash.finish(0, state ? 40 : 16);
}

}  // namespace

model_reference_search::suffix_filter::suffix_filter(name_source names,
                                                     const hash_key& key)
    : key_(key) {
  // Bits enough that a few ".lgo" in a hundred pass wrongly, as many as
  // the count needs.
  constexpr std::size_t bits_a_name = 16;
  bits_ =
      std::max<std::size_t>(64, (bits_a_name * names.size() + 63) / 64 * 64);
  words_.assign(bits_ / 64, 0);
  for (std::size_t position = 0; position < names.size(); ++position) {
    const std::string_view name = names[position];
    longest_ = std::max(longest_, name.size());
    if (name.size() < 8) {
      any_short_ = true;
      continue;
    }
    const std::size_t bit = bit_of(name.data() + name.size());
    words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

model_reference_search::model_reference_search(name_source names,
                                               const hash_key& key,
                                               held_letter_case_fold fold,
                                               const code_page& page)
    : key_(key),
      names_(names, key),
      suffixes_(names, key),
      fold_(std::move(fold)),
      page_(page),
      folded_(fold_names_outside_ascii(names, fold_)),
      // A byte at a time where characters must be taken apart; else on
      // the folded bytes, as the names are.
      folds_(folded_.folds, key,
             page.shape == code_page::kind::single_byte
                 ? reversed_trie::hang::by_last_word
                 : reversed_trie::hang::by_bytes),
      window_(padding, '\0') {
  // No walk reaches back past a ".lgo": a name that holds one is kept, as
  // one the search cannot rule out.
  for (std::size_t position = 0; position < names.size(); ++position)
    if (holds_model_ending(names[position])) names_.mark(position);
  for (std::size_t at = 0; at < folded_.folds.size(); ++at) {
    const std::string_view folded = folded_.folds[at];
    // In a single-byte code page each byte folds to one byte at least.
    fold_reach_ = std::max(fold_reach_,
                           page.shape == code_page::kind::single_byte
                               ? folded.size()
                               : spelling_bytes_per_fold_byte * folded.size());
    any_ascii_fold_ = any_ascii_fold_ || is_ascii(folded);
    if (holds_model_ending(folded)) folds_.mark(at);
  }
  if (!folds_.empty() && page.shape != code_page::kind::single_byte) {
    fold_steps_.assign(std::size_t{1} << fold_step_bits, fold_step{});
    fold_runs_.assign(std::size_t{1} << fold_run_bits, fold_run{});
  }
}

void model_reference_search::mark_names_before(const char* dot,
                                               std::size_t room) {
  // Bytes that end no name's last 8 end only a shorter name.
  if (room >= 8 && !suffixes_.may_end(dot)) {
    if (suffixes_.any_short()) names_.mark_names_ending_at(dot, 7);
    return;
  }
  ++walks_;
  walks_due_.push_back({dot, room});
}

// Inlined into the walk, so that the cursor stays in registers.
[[gnu::always_inline]] inline bool model_reference_search::step_by_character(
    reversed_trie::cursor& at, std::string_view character) {
  // Within an edge a step only compares the fold with the names' bytes,
  // which costs less than a look at the table: a file that walks many
  // names apart, more than the table keeps, would miss it at every step.
  if (folds_.left_in_edge(at) >= sizeof(folded_character::fold)) {
    const std::optional<std::string_view> folded = fold_character(character);
    return folded && folds_.step_through(at, *folded);
  }
  const std::uint32_t packed = packed_bytes(character);
  const auto length = static_cast<std::uint8_t>(character.size());
  fold_step& memo =
      fold_steps_[filter_hash(std::uint64_t{at.node.index} << 32 ^
                                  std::uint64_t{at.depth} << 3 ^ packed,
                              key_) >>
                  (64 - fold_step_bits)];
  if (memo.length != length || memo.bytes != packed ||
      memo.from.node != at.node || memo.from.depth != at.depth) {
    reversed_trie::cursor to = at;
    const std::optional<std::string_view> folded = fold_character(character);
    const bool goes_on = folded && folds_.step_through(to, *folded);
    memo = {.from = at,
            .to = to,
            .bytes = packed,
            .length = length,
            .goes_on = goes_on};
  }
  // Names marked since may leave none to go on to.
  if (!memo.goes_on || !folds_.open(memo.to)) return false;
  at = memo.to;
  return true;
}

std::optional<std::string_view> model_reference_search::character_before(
    const char* end, std::size_t length) const {
  // Read on to the ".lgo": a lead byte right before it takes its dot.
  const std::string_view bytes(end - length, length + 4);
  if (!begins_character(page_, bytes, length)) return std::nullopt;
  // One U+FFFD by Wine's rule, whatever the host's own makes of it.
  return character_length(page_, bytes) == length
             ? bytes.substr(0, length)
             : std::string_view(replacement_character);
}

void model_reference_search::mark_folded_before(const char* dot,
                                                std::size_t room) {
  // The bytes before the dot as CreateFileA takes them from each byte that
  // may begin a name: the characters that the code page makes of them from
  // there, each folded. From any two bytes the characters agree once they
  // meet, so that the names' folds are walked leftward, a character at a
  // time, through each byte that begins a character ending where a walk
  // stands: each byte is visited once, whatever the names. The walks go
  // down from line to line, 32 bytes apart, each stretch looked up first
  // as walked before.
  const char* const first = dot - std::min(room, fold_reach_);
  if (!any_ascii_fold_ &&
      is_ascii(std::string_view(first, static_cast<std::size_t>(dot - first))))
    return;
  if (page_.shape == code_page::kind::single_byte)
    return mark_single_byte_folds_before(first, dot);
  // Most ".lgo" end no name's last character: their one step ends the
  // walk, and they pay for no stretch's look.
  const std::size_t longest_character = longest_character_bytes();
  bool goes_on = false;
  for (std::size_t length = 1; !goes_on && length <= longest_character &&
                               length <= static_cast<std::size_t>(dot - first);
       ++length) {
    const std::optional<std::string_view> character =
        character_before(dot, length);
    reversed_trie::cursor at = folds_.top();
    goes_on = character && step_by_character(at, *character);
  }
  if (!goes_on) return;
  chains_.assign(1, {0, folds_.top()});
  // The bytes from the line to the dot and the ".lgo", hashed as the lines
  // go down; the bytes the first stretch reads above its line are among
  // them.
  std::uint64_t suffix = filter_hash(load_word(dot - 4), key_);
  for (const char* line = dot; !chains_.empty() && line > first;
       line -= line_step) {
    const auto reach = static_cast<std::uint32_t>(
        std::min<std::ptrdiff_t>(line - first, below_line));
    // What the stretch may read; nothing before the room, where the bytes
    // are none of this walk's.
    std::uint64_t text[text_words] = {};
    if (reach == below_line) {
      for (std::size_t at = 0; at < text_words; ++at)
        text[at] = load_word(line - below_line + 8 * at);
    } else {
      char bytes[8 * text_words] = {};
      std::memcpy(bytes + below_line - reach, line - reach, reach + 4);
      std::memcpy(text, bytes, sizeof bytes);
    }
    // The words that the stretch above did not read.
    std::uint64_t added = 0;
    for (std::size_t at = 0; at + 1 < text_words; ++at)
      added ^= std::rotl(text[at], static_cast<int>(at * 24 % 64));
    suffix = filter_hash(suffix ^ added, key_);
    fold_run& run = fold_runs_[suffix >> (64 - fold_run_bits)];
    if (run.reach == reach && std::equal(text, text + text_words, run.text) &&
        std::equal(run.from.begin(), run.from.begin() + run.from_count,
                   chains_.begin(), chains_.end())) {
      // Marked when it was walked; names marked since may leave some
      // chain none to go on to.
      next_chains_.clear();
      for (std::size_t at = 0; at < run.to_count; ++at)
        if (folds_.open(run.to[at].cursor)) next_chains_.push_back(run.to[at]);
    } else {
      walk_folds_down(line, line - reach, chains_, next_chains_);
      if (chains_.size() <= memo_chains && next_chains_.size() <= memo_chains) {
        run.reach = reach;
        std::copy_n(text, text_words, run.text);
        // By index, which the checked builds hold to the arrays' bounds.
        run.from_count = static_cast<std::uint32_t>(chains_.size());
        for (std::size_t at = 0; at < chains_.size(); ++at)
          run.from[at] = chains_[at];
        run.to_count = static_cast<std::uint32_t>(next_chains_.size());
        for (std::size_t at = 0; at < next_chains_.size(); ++at)
          run.to[at] = next_chains_[at];
      }
    }
    std::swap(chains_, next_chains_);
  }
}

void model_reference_search::walk_folds_down(const char* line,
                                             const char* lowest,
                                             std::span<const fold_chain> from,
                                             std::vector<fold_chain>& to) {
  const std::size_t longest_character = longest_character_bytes();
  const char* const next_line = line - line_step;
  to.clear();
  for (const fold_chain& chain : from)
    folded_walks_.push_back({line - chain.below, chain.cursor});
  while (!folded_walks_.empty()) {
    folded_walk walk = folded_walks_.back();
    folded_walks_.pop_back();
    // The first character that goes on is walked on at once, the others
    // later: most bytes begin one character ending where a walk stands.
    for (bool goes_on = true; goes_on;) {
      goes_on = false;
      folded_walk next = walk;
      for (std::size_t length = 1;
           length <= longest_character &&
           length <= static_cast<std::size_t>(walk.begin - lowest);
           ++length) {
        const char* const begin = walk.begin - length;
        const std::optional<std::string_view> character =
            character_before(walk.begin, length);
        reversed_trie::cursor at = walk.cursor;
        if (!character || !step_by_character(at, *character)) continue;
        folds_.mark_at(at);
        if (begin <= next_line) {
          to.push_back({static_cast<std::uint32_t>(next_line - begin), at});
        } else if (goes_on) {
          folded_walks_.push_back({begin, at});
        } else {
          next = {begin, at};
          goes_on = true;
        }
      }
      walk = next;
    }
  }
}

void model_reference_search::mark_single_byte_folds_before(const char* first,
                                                           const char* dot) {
  // Each byte is a character, whose fold stands for it: the folds of the
  // bytes before the dot, back to one that folds to nothing, are walked as
  // the names' are, by their last words.
  folded_window_.assign(padding, '\0');
  for (const char* at = dot; at > first;) {
    const std::optional<std::string_view> fold =
        fold_character(std::string_view(at - 1, 1));
    if (!fold) break;
    --at;
    folded_window_.append(fold->rbegin(), fold->rend());
  }
  // Read forward, as the trie reads, ending where the dot stood.
  std::reverse(folded_window_.begin() + padding, folded_window_.end());
  const std::size_t length = folded_window_.size() - padding;
  folds_.mark_names_ending_at(folded_window_.data() + folded_window_.size(),
                              length);
}

std::optional<std::string_view> model_reference_search::fold_character(
    std::string_view bytes) {
  // The bytes, four at most, and their count, which no character lacks:
  // never 0.
  const std::uint64_t key =
      std::uint64_t{bytes.size()} << 32 | packed_bytes(bytes);
  // Slotted under the run's key: a file's characters are the file's to
  // choose, and must not crowd one slot.
  if (!character_folds_) {
    character_folds_.emplace(most_cached_characters);
  } else if (character_count_ == most_cached_characters) {
    // A file of many distinct characters would hold them all: past this
    // many, the cache starts again.
    character_folds_->clear();
    character_count_ = 0;
  }
  folded_character& c = (*character_folds_)[character_folds_->find(
      filter_hash(key, key_),
      [&](const folded_character& held) { return held.bytes == key; })];
  if (c.free()) {
    c.bytes = key;
    ++character_count_;
    const std::optional<std::string_view> folded = fold_(bytes);
    if (folded && folded->size() <= sizeof c.fold) {
      c.length = static_cast<std::uint8_t>(folded->size());
      std::memcpy(c.fold, folded->data(), folded->size());
    } else {
      c.length = no_fold;
    }
  }
  if (c.length == no_fold) return std::nullopt;
  return std::string_view(c.fold, c.length);
}

void model_reference_search::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::span<char> room = room_for_bytes();
    const std::size_t count = std::min(room.size(), bytes.size());
    std::memcpy(room.data(), bytes.data(), count);
    take(count);
    bytes.remove_prefix(count);
  }
}

std::span<char> model_reference_search::room_for_bytes() {
  window_.resize(padding + kept_ + piece_size + tail);
  return std::span<char>(window_.data() + padding + kept_, piece_size);
}

void model_reference_search::take(std::size_t count) {
  const std::size_t known = padding + kept_;
  const char* const window = window_.data();
  if (!names_.empty())
    // Each ".lgo" whose last byte is new; its dot may be among the 3
    // before.
    find_model_endings(window + known - 3, window + known + count,
                       [&](const char* dot) {
                         const auto from_start =
                             static_cast<std::size_t>(dot - window) - padding;
                         const std::uint64_t at = window_at_ + from_start;
                         const std::size_t room = static_cast<std::size_t>(
                             std::min<std::uint64_t>(at - taken_, from_start));
                         if (room >= 8)
                           __builtin_prefetch(suffixes_.word_for(dot));
                         endings_.push_back({dot, room});
                         if (!folds_.empty()) mark_folded_before(dot, room);
                         taken_ = at + 1;
                       });
  for (const reversed_trie::ending& ending : endings_)
    mark_names_before(ending.end, ending.room);
  endings_.clear();
  names_.mark_names_ending_at_each(walks_due_);
  walks_due_.clear();
  // Enough of the end for a name and a ".lgo" that go on in the next bytes.
  const std::size_t keep =
      std::min(std::max(suffixes_.longest(), fold_reach_) + 3, kept_ + count);
  const std::size_t dropped = kept_ + count - keep;
  std::memmove(window_.data() + padding, window_.data() + padding + dropped,
               keep);
  kept_ = keep;
  window_at_ += dropped;
}

void model_reference_search::end_file() {
  kept_ = 0;
  window_at_ = 0;
  taken_ = 0;
}

bool model_reference_search::named(std::size_t position) const {
  if (names_.marked(position)) return true;
  const std::optional<std::size_t> folded_at =
      folded_.fold_position_of(position);
  return folded_at && folds_.marked(*folded_at);
}

std::optional<failure> read_effect_files(host::file_system& host,
                                         const std::string& directory,
                                         model_reference_search& search,
                                         const hash_key& key) {
  const host::opened_directory opened = host.open_directory(directory);
  if (!opened.held) {
    if (opened.status != host::listing::missing)
      return failure{failure_kind::cannot_open_directory, directory};
    // A missing directory names nothing, unless one came meanwhile.
    if (host.open_directory(directory).status != host::listing::missing)
      return failure{failure_kind::cannot_read_directory, directory};
    return std::nullopt;
  }
  host::directory& held = *opened.held;
  const auto path_of = [&](std::string_view name) {
    return std::string(directory).append(name);
  };

  // Each entry as first listed, by the hash of its name, its identity and,
  // for a file, its state as it was read.
  std::optional<failure> failed;
  std::vector<std::uint64_t> listed;
  const host::listing listing =
      held.list([&](const host::directory_entry& entry) {
        if (entry.kind == host::entry_kind::directory) {
          listed.push_back(
              entry_hash(entry.name, entry.identity, std::nullopt, key));
          return true;
        }
        // A name that is no name of its own here would open another file.
        // Shared for reading only, unlike the table: a file that another
        // program is writing does not open, so it cannot change while it is
        // read (where the host can shut writers out).
        const std::unique_ptr<host::readable_file> file =
            is_entry_name(entry.name, host::native_style)
                ? held.open_file(entry.name, host::sharing::others_may_read)
                : nullptr;
        if (!file) {
          failed = failure{failure_kind::cannot_open_file, path_of(entry.name)};
          return false;
        }
        // What opened must be what was listed: a file the system takes for
        // the one of that name, or one put in its place, is not read for it.
        // Where the listing vouches for no identity, the second listing's
        // look by the name tells whether it still leads to the file read.
        // It is read whole where it gives as many bytes as it had; whether
        // it was written meanwhile, the second listing tells.
        const std::optional<host::file_state> read_as =
            entry.state ? entry.state : file->state_at_open();
        const bool as_listed =
            entry.identity == 0 || file->identity() == entry.identity;
        const std::optional<std::uint64_t> read =
            as_listed && read_as
                ? host::read_to_end(
                      *file, [&] { return search.room_for_bytes(); },
                      [&](std::size_t count) { search.take(count); })
                : std::nullopt;
        if (!read || *read != read_as->size) {
          failed = failure{failure_kind::cannot_read_file, path_of(entry.name)};
          return false;
        }
        search.end_file();
        listed.push_back(
            entry_hash(entry.name, file->identity(), read_as, key));
        return true;
      });
  if (failed) return failed;
  if (listing != host::listing::complete)
    return failure{failure_kind::cannot_read_directory, directory};

  // Every entry as it was: none renamed, put in, replaced or taken away
  // while the others were read, and no file written since its own read, as
  // its identity and state tell, from the listing where it vouches for
  // both, else by a look.
  std::sort(listed.begin(), listed.end());
  std::size_t found = 0;
  const host::listing again =
      held.list([&](const host::directory_entry& entry) {
        // A file that cannot be looked at is none that was read.
        std::optional<std::uint64_t> hash;
        if (entry.kind == host::entry_kind::directory) {
          hash = entry_hash(entry.name, entry.identity, std::nullopt, key);
        } else if (entry.identity != 0 && entry.state) {
          hash = entry_hash(entry.name, entry.identity, entry.state, key);
        } else if (const std::optional<host::entry_look> look =
                       held.look_at(entry.name)) {
          hash = entry_hash(entry.name, look->identity, look->state, key);
        }
        if (!hash || !std::binary_search(listed.begin(), listed.end(), *hash)) {
          failed = failure{failure_kind::cannot_read_file, path_of(entry.name)};
          return false;
        }
        ++found;
        return true;
      });
  if (failed) return failed;
  if (again != host::listing::complete || found != listed.size() ||
      !held.stands_at(directory))
    return failure{failure_kind::cannot_read_directory, directory};
  return std::nullopt;
}

}  // namespace trimwell
