#include "references/effect_files.h"

#include <algorithm>
#include <array>

#include "common/console.h"
#include "host/host.h"

namespace trimwell {

namespace {

constexpr std::size_t piece_size = 64 * 1024;
constexpr std::uint64_t hash_base = 0x100000001b3;

// ASCII letters in lower case, every other byte as it is.
constexpr std::array<unsigned char, 256> folded_bytes = [] {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    table[byte] = static_cast<unsigned char>(
        byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
  return table;
}();

unsigned char fold(char c) {
  return folded_bytes[static_cast<unsigned char>(c)];
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the common case, at memcmp's speed
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Built from the last byte towards the first, the way the search meets the
// bytes before a ".lgo": one step a byte, whatever the name's length. On
// the way it passes the hash of the name's last `length` bytes, which it
// gives in at_length.
std::uint64_t hash_folded(std::string_view name, std::size_t length = 0,
                          std::uint64_t* at_length = nullptr) {
  std::uint64_t hash = 0, power = 1;
  for (std::size_t i = name.size(); i-- > 0;) {
    hash += fold(name[i]) * power;
    power *= hash_base;
    if (at_length && name.size() - i == length) *at_length = hash;
  }
  return hash;
}

std::uint64_t mix(std::uint64_t hash, std::size_t length) {
  std::uint64_t mixed = hash ^ (length * 0x9e3779b97f4a7c15);
  mixed = (mixed ^ (mixed >> 31)) * 0xbf58476d1ce4e5b9;
  return mixed ^ (mixed >> 29);
}

// The filter's two bits for a mixed hash: other bits of it than the slot's.
std::pair<std::size_t, std::size_t> filter_bits(
    const model_reference_search& search, std::uint64_t mixed) {
  const std::size_t mask = search.filter.size() * 64 - 1;
  return {static_cast<std::size_t>(mixed >> 24) & mask,
          static_cast<std::size_t>(mixed >> 44 ^ mixed << 7) & mask};
}

bool filter_has(const std::vector<std::uint64_t>& filter, std::size_t bit) {
  return filter[bit / 64] >> (bit % 64) & 1;
}

void filter_add(std::vector<std::uint64_t>& filter, std::size_t bit) {
  filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool may_hold(const model_reference_search& search, std::uint64_t mixed) {
  const auto [first, second] = filter_bits(search, mixed);
  return filter_has(search.filter, first) && filter_has(search.filter, second);
}

// Names at least this long have their last bytes in a filter of their own,
// so that a ".lgo" after bytes that end no name costs one look.
constexpr std::size_t suffix_length = 8;

std::size_t suffix_bit(const model_reference_search& search,
                       std::uint64_t hash) {
  return static_cast<std::size_t>(mix(hash, suffix_length)) &
         (search.suffixes.size() * 64 - 1);
}

// The slot that holds the name, or the free slot where it would go. With
// named_is_enough, a name already found that has the same hash and length
// stands for the bytes unread: where no two names share a hash, they are
// either that name, which is found already, or no name at all.
std::size_t find_slot(const model_reference_search& search, std::uint64_t hash,
                      std::uint64_t mixed, std::string_view name,
                      bool named_is_enough = false) {
  const std::size_t mask = search.slots.size() - 1;
  for (std::size_t slot = mixed & mask;; slot = (slot + 1) & mask) {
    const model_reference_search::slot& held = search.slots[slot];
    if (held.entry == 0) return slot;
    if (held.hash != hash || held.length != name.size()) continue;
    if (named_is_enough && search.distinct_hashes &&
        search.named[held.entry - 1])
      return slot;
    if (equal_folded(search.names[held.entry - 1], name)) return slot;
  }
}

// Whether a name of that hash and length is held already.
bool shares_hash(const model_reference_search& search, std::uint64_t hash,
                 std::uint64_t mixed, std::size_t length) {
  const std::size_t mask = search.slots.size() - 1;
  for (std::size_t slot = mixed & mask; search.slots[slot].entry != 0;
       slot = (slot + 1) & mask)
    if (search.slots[slot].hash == hash && search.slots[slot].length == length)
      return true;
  return false;
}

// The position + 1 of the name among the search's names, or 0.
std::uint32_t find_name(const model_reference_search& search,
                        std::uint64_t hash, std::string_view name,
                        bool named_is_enough = false) {
  const std::uint64_t mixed = mix(hash, name.size());
  if (!may_hold(search, mixed)) return 0;
  return search.slots[find_slot(search, hash, mixed, name, named_is_enough)]
      .entry;
}

// Marks every name that stands right before the ".lgo" at dot.
void mark_names_before(model_reference_search& search, std::string_view bytes,
                       std::size_t dot) {
  std::uint64_t hash = 0, power = 1;
  const std::size_t longest = std::min(search.lengths.size() - 1, dot);
  for (std::size_t length = 0; length <= longest; ++length) {
    if (length > 0) {
      hash += fold(bytes[dot - length]) * power;
      power *= hash_base;
    }
    // Bytes that end no name's last ones end no longer name either.
    if (length == suffix_length &&
        !filter_has(search.suffixes, suffix_bit(search, hash)))
      return;
    if (!search.lengths[length]) continue;
    if (const std::uint32_t entry =
            find_name(search, hash, bytes.substr(dot - length, length), true))
      search.named[entry - 1] = true;
  }
}

}  // namespace

model_reference_search start_model_reference_search(
    const std::vector<std::string_view>& names) {
  model_reference_search search;
  std::size_t slot_count = 8;
  while (slot_count < 2 * names.size()) slot_count *= 2;
  search.slots.assign(slot_count, {});
  // Two of about 16 bits a name: nearly every lookup of a name that is not
  // there ends in the filter, which stays in the cache where the slots
  // would not.
  search.filter.assign(std::max<std::size_t>(1, slot_count / 8), 0);
  search.suffixes.assign(std::max<std::size_t>(1, slot_count / 8), 0);
  for (const std::string_view name : names) {
    std::uint64_t suffix_hash = 0;
    const std::uint64_t hash = hash_folded(name, suffix_length, &suffix_hash);
    const std::uint64_t mixed = mix(hash, name.size());
    model_reference_search::slot& slot =
        search.slots[find_slot(search, hash, mixed, name)];
    if (slot.entry != 0) {
      search.entries.push_back(slot.entry - 1);
      continue;
    }
    if (shares_hash(search, hash, mixed, name.size()))
      search.distinct_hashes = false;
    for (const std::size_t bit :
         {filter_bits(search, mixed).first, filter_bits(search, mixed).second})
      filter_add(search.filter, bit);
    if (name.size() >= suffix_length)
      filter_add(search.suffixes, suffix_bit(search, suffix_hash));
    search.names.push_back(name);
    slot = {hash, static_cast<std::uint32_t>(search.names.size()),
            static_cast<std::uint32_t>(name.size())};
    search.entries.push_back(slot.entry - 1);
    if (search.lengths.size() <= name.size())
      search.lengths.resize(name.size() + 1, 0);
    search.lengths[name.size()] = 1;
  }
  search.named.assign(search.names.size(), false);
  return search;
}

void search_effect_bytes(model_reference_search& search,
                         std::string_view bytes) {
  if (search.names.empty()) return;
  const std::size_t known = search.window.size();
  search.window.append(bytes);
  const std::string_view window = search.window;
  // Each ".lgo" whose last byte is new; its dot may be among the 3 before.
  for (std::size_t dot = window.find('.', known < 3 ? 0 : known - 3);
       dot != std::string_view::npos && dot + 4 <= window.size();
       dot = window.find('.', dot + 1))
    if (fold(window[dot + 1]) == 'l' && fold(window[dot + 2]) == 'g' &&
        fold(window[dot + 3]) == 'o')
      mark_names_before(search, window, dot);
  // Enough of the end for a name and a ".lgo" that go on in the next bytes.
  const std::size_t keep = search.lengths.size() - 1 + 3;
  if (search.window.size() > keep)
    search.window.erase(0, search.window.size() - keep);
}

void end_effect_file(model_reference_search& search) { search.window.clear(); }

bool names_model(const model_reference_search& search, std::string_view name) {
  if (search.names.empty()) return false;
  const std::uint32_t entry = find_name(search, hash_folded(name), name);
  return entry != 0 && search.named[entry - 1];
}

std::optional<std::vector<bool>> find_models_in_use(
    const std::string& directory, const std::vector<std::string_view>& names) {
  std::vector<bool> in_use(names.size(), false);
  if (names.empty()) return in_use;

  std::vector<std::string> files;
  const host::listing listing = host::list_files(
      directory, [&](const char* name) { files.emplace_back(name); });
  // A directory that is there but not listed whole may name any model.
  switch (listing) {
    case host::listing::missing:
      return in_use;
    case host::listing::refused:
      write_line("[error] Can't open directory " + directory + "!");
      return std::nullopt;
    case host::listing::interrupted:
      write_line("[error] Error while reading directory " + directory + "!");
      return std::nullopt;
    case host::listing::complete:
      break;
  }

  model_reference_search search = start_model_reference_search(names);
  std::string piece(piece_size, '\0');
  for (const std::string& name : files) {
    const std::string path = directory + name;
    const std::optional<host::file> file = host::open_file(path);
    if (!file) {
      write_line("[error] Can't open file " + path + "!");
      return std::nullopt;
    }
    // Up to the length it had when it opened: no read is spent on finding
    // the end.
    for (std::uint64_t left = file->size_at_open(); left > 0;) {
      const auto wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
      const std::optional<std::size_t> got =
          host::read_file(*file, piece.data(), wanted);
      if (!got) {
        write_line("[error] Error while reading file " + path + "!");
        return std::nullopt;
      }
      search_effect_bytes(search, std::string_view(piece.data(), *got));
      if (*got < wanted) break;  // it has become shorter
      left -= *got;
    }
    end_effect_file(search);
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    in_use[i] = search.named[search.entries[i]];
  return in_use;
}

}  // namespace trimwell
