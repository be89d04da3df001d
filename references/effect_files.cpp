#include "references/effect_files.h"

#include <algorithm>

#include "common/paths.h"

namespace trimwell {

namespace {

constexpr std::size_t piece_size = 64 * 1024;

// Names at least this long have their last bytes in a filter of their own,
// so that a ".lgo" after bytes that end no name costs one look: most of
// the ".lgo" in a client's effect files end models the search is not for.
constexpr std::size_t suffix_length = 8;

std::size_t suffix_bit(std::uint64_t hash, std::size_t bits) {
  hash = (hash ^ (hash >> 29)) * 0xbf58476d1ce4e5b9;
  return static_cast<std::size_t>(hash ^ (hash >> 32)) & (bits - 1);
}

bool has_bit(const std::vector<std::uint64_t>& bits, std::size_t bit) {
  return bits[bit / 64] >> (bit % 64) & 1;
}

}  // namespace

model_reference_search::model_reference_search(const name_list& names,
                                               const hash_key& key)
    : key_(key), index_(names, key, &first_), named_(names.size(), false) {
  std::size_t bits = 64;
  while (bits < 16 * names.size()) bits *= 2;
  suffixes_.assign(bits / 64, 0);
  for (std::size_t position = 0; position < names.size(); ++position) {
    const std::string_view name = names[position];
    if (lengths_.size() <= name.size()) lengths_.resize(name.size() + 1);
    lengths_[name.size()] = true;
    if (name.size() >= suffix_length) {
      const std::size_t bit = suffix_bit(
          hash_folded(name.substr(name.size() - suffix_length), key_), bits);
      suffixes_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
}

void model_reference_search::mark_names_before(std::string_view bytes,
                                               std::size_t dot) {
  folded_hash hash(key_);
  const std::size_t longest = std::min(lengths_.size() - 1, dot);
  for (std::size_t length = 0; length <= longest; ++length) {
    if (length > 0) hash.prepend(bytes[dot - length]);
    // Bytes that end no name's last ones end no longer name either.
    if (length == suffix_length &&
        !has_bit(suffixes_, suffix_bit(hash.value, suffixes_.size() * 64)))
      return;
    if (!lengths_[length]) continue;
    if (const auto position =
            index_.find(bytes.substr(dot - length, length), hash.value))
      named_[*position] = true;
  }
}

void model_reference_search::feed(std::string_view bytes) {
  if (lengths_.empty()) return;
  const std::size_t known = window_.size();
  window_.append(bytes);
  const std::string_view window = window_;
  // Each ".lgo" whose last byte is new; its dot may be among the 3 before.
  for (std::size_t dot = window.find('.', known < 3 ? 0 : known - 3);
       dot != std::string_view::npos && dot + 4 <= window.size();
       dot = window.find('.', dot + 1))
    if (fold(window[dot + 1]) == 'l' && fold(window[dot + 2]) == 'g' &&
        fold(window[dot + 3]) == 'o')
      mark_names_before(window, dot);
  // Enough of the end for a name and a ".lgo" that go on in the next bytes.
  const std::size_t keep = lengths_.size() - 1 + 3;
  if (window_.size() > keep) window_.erase(0, window_.size() - keep);
}

void model_reference_search::end_file() { window_.clear(); }

bool model_reference_search::named(std::size_t position) const {
  return named_[first_[position]];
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
        const std::unique_ptr<host::readable_file> file =
            is_entry_name(name, host::path_separator)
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
