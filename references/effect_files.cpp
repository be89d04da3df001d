#include "references/effect_files.h"

#include <algorithm>
#include <bit>

#include "common/paths.h"

namespace trimwell {

namespace {

constexpr std::size_t piece_size = 64 * 1024;

// Zero bytes before the window's own, so that a word read to the left of a
// name's first byte stays inside it.
constexpr std::size_t padding = 8;

// Only a filter: names crafted to pass it cost a lookup each, whose own
// hash tells them apart. So one plain product serves, at every ".lgo".
std::uint64_t suffix_hash(std::uint64_t folded_end, const hash_key& key) {
  const std::uint64_t hash = (folded_end ^ key.salt) * key.multiplier;
  return hash ^ hash >> 32;
}

std::uint64_t ending_hash(std::uint64_t suffix, std::size_t length) {
  const std::uint64_t hash =
      (suffix ^ length * 0x9e3779b97f4a7c15) * 0xbf58476d1ce4e5b9;
  return hash ^ hash >> 31;
}

}  // namespace

model_reference_search::bit_filter::bit_filter(std::size_t names) {
  std::size_t bits = 64;
  while (bits < 16 * names) bits *= 2;
  words_.assign(bits / 64, 0);
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(bits));
}

void model_reference_search::bit_filter::set(std::uint64_t hash) {
  const std::uint64_t bit = hash >> shift_;
  words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

model_reference_search::model_reference_search(name_source names,
                                               const hash_key& key,
                                               letter_case_fold fold)
    : key_(key),
      index_(names, key),
      suffixes_(names.size()),
      endings_(names.size()),
      named_(names.size(), false),
      window_(padding, '\0'),
      folded_(fold) {
  std::vector<unsigned char> seen;  // by length
  for (std::size_t position = 0; position < names.size(); ++position) {
    const std::string_view name = names[position];
    if (seen.size() <= name.size()) seen.resize(name.size() + 1);
    seen[name.size()] = true;
    if (name.size() >= 8) {
      const std::uint64_t suffix = suffix_hash(
          fold_word(load_word(name.data() + name.size() - 8)), key_);
      suffixes_.set(suffix);
      endings_.set(ending_hash(suffix, name.size()));
    }
  }
  for (std::size_t length = 0; length < seen.size(); ++length)
    if (seen[length]) lengths_.push_back(length);

  std::vector<unsigned char> folded_seen;  // by length
  for (std::size_t position = 0; position < names.size(); ++position) {
    const std::string_view name = names[position];
    if (is_ascii(name)) continue;
    const std::optional<std::string_view> folded = fold(name);
    if (!folded) continue;
    folded_.folds.push_back(*folded);
    folded_.positions.push_back(static_cast<std::uint32_t>(position));
    if (folded_seen.size() <= name.size()) folded_seen.resize(name.size() + 1);
    folded_seen[name.size()] = true;
  }
  for (std::size_t length = 0; length < folded_seen.size(); ++length)
    if (folded_seen[length]) folded_.lengths.push_back(length);
  if (!folded_.folds.empty()) {
    folded_.index.emplace(folded_.folds, key_);
    folded_.named.assign(folded_.folds.size(), false);
  }
}

void model_reference_search::mark_folded_before(const char* dot,
                                                std::size_t room) {
  // As long in bytes as the name's spelling: case pairs in a code page
  // are spelt at one length.
  for (const std::size_t length : folded_.lengths) {
    if (length > room) return;
    const std::string_view bytes(dot - length, length);
    if (is_ascii(bytes)) continue;
    if (const std::optional<std::string_view> folded = folded_.fold(bytes))
      if (const auto found = folded_.index->find(*folded))
        folded_.named[*found] = true;
  }
}

void model_reference_search::mark_names_before(const char* dot,
                                               std::size_t room) {
  folded_hash hash(key_);
  std::size_t words = 0;  // prepended to the hash
  std::uint64_t suffix = 0;
  for (const std::size_t length : lengths_) {
    if (length > room) return;
    if (length >= 8) {
      if (words == 0) {
        const std::uint64_t end = fold_word(load_word(dot - 8));
        suffix = suffix_hash(end, key_);
        // Bytes that end no name's last 8 end no longer name either.
        if (!suffixes_.has(suffix)) return;
        hash.prepend_word(end);
        words = 1;
      }
      if (!endings_.has(ending_hash(suffix, length))) continue;
    }
    for (; words < length / 8; ++words)
      hash.prepend_word(fold_word(load_word(dot - 8 * (words + 1))));
    const std::string_view name(dot - length, length);
    if (const auto position =
            index_.find(name, hash.finish(first_bytes(name), length)))
      named_[*position] = true;
  }
}

void model_reference_search::feed(std::string_view bytes) {
  if (lengths_.empty()) return;
  const std::size_t known = window_.size();
  window_.append(bytes);
  const std::string_view window = window_;
  // Each ".lgo" whose last byte is new; its dot may be among the 3 before.
  for (std::size_t dot = window.find('.', std::max(padding, known - 3));
       dot != std::string_view::npos && dot + 4 <= window.size();
       dot = window.find('.', dot + 1))
    if (fold(window[dot + 1]) == 'l' && fold(window[dot + 2]) == 'g' &&
        fold(window[dot + 3]) == 'o') {
      mark_names_before(window.data() + dot, dot - padding);
      if (folded_.index) mark_folded_before(window.data() + dot, dot - padding);
    }
  // Enough of the end for a name and a ".lgo" that go on in the next bytes.
  const std::size_t keep = lengths_.back() + 3;
  if (window_.size() > padding + keep)
    window_.erase(padding, window_.size() - padding - keep);
}

void model_reference_search::end_file() { window_.resize(padding); }

bool model_reference_search::named(std::size_t position) const {
  if (named_[index_.first_equal(position)]) return true;
  const auto folded = std::lower_bound(folded_.positions.begin(),
                                       folded_.positions.end(), position);
  if (folded == folded_.positions.end() || *folded != position) return false;
  return folded_.named[folded_.index->first_equal(
      static_cast<std::size_t>(folded - folded_.positions.begin()))];
}

std::optional<failure> read_effect_files(host::system& host,
                                         const std::string& directory,
                                         model_reference_search& search) {
  std::optional<failure> failed;
  std::string piece(piece_size, '\0');
  const host::listing listing = host.list_directory(
      directory, [&](std::string_view name, host::entry_kind kind) {
        if (kind == host::entry_kind::directory) return true;
        std::string path = directory;
        path.append(name);
        // A name that is no name of its own here would open another file.
        // Shared for reading only, unlike the table: a file that another
        // program is writing does not open, so it cannot change while it
        // is read (where the host can shut writers out).
        const std::unique_ptr<host::readable_file> file =
            is_entry_name(name, host::native_style)
                ? host.open_file(path, host::sharing::others_may_read)
                : nullptr;
        if (!file) {
          failed = failure{failure_kind::cannot_open_file, std::move(path)};
          return false;
        }
        // To the end the host reports: a file that has changed since it
        // opened may name anything.
        std::uint64_t total = 0;
        for (;;) {
          const std::optional<std::size_t> got =
              file->read(piece.data(), piece.size());
          if (!got) break;
          if (*got == 0) {
            if (total == file->size_at_open() && file->unchanged()) {
              search.end_file();
              return true;
            }
            break;
          }
          total += *got;
          search.feed(std::string_view(piece.data(), *got));
        }
        failed = failure{failure_kind::cannot_read_file, std::move(path)};
        return false;
      });
  if (failed) return failed;
  switch (listing) {
    case host::listing::refused:
      return failure{failure_kind::cannot_open_directory, directory};
    case host::listing::interrupted:
      return failure{failure_kind::cannot_read_directory, directory};
    case host::listing::missing:
    case host::listing::complete:
      break;
  }
  return std::nullopt;
}

}  // namespace trimwell
