#include "common/reversed_trie.h"

#include <algorithm>
#include <bit>

#include "common/names.h"

namespace trimwell {

namespace {

constexpr std::uint32_t root = 0;

// The size of a table for so many entries at most, half of its slots
// taken, and the shift that takes a slot from the top bits of a hash.
std::size_t slots_for(std::size_t entries, unsigned& shift) {
  std::size_t slots = 16;
  while (slots < 2 * entries) slots *= 2;
  shift = 64 - static_cast<unsigned>(std::countr_zero(slots));
  return slots;
}

// How many bytes before the two ends agree, ASCII letter case aside, up to
// most: eight at a time.
std::size_t agree_leftward(const char* a, const char* b, std::size_t most) {
  std::size_t agree = 0;
  for (; agree + 8 <= most; agree += 8) {
    const std::uint64_t differ = fold_ascii_word(load_word(a - agree - 8)) ^
                                 fold_ascii_word(load_word(b - agree - 8));
    // The word's last byte in memory is its top one.
    if (differ != 0)
      return agree + static_cast<std::size_t>(std::countl_zero(differ)) / 8;
  }
  while (agree < most && fold_ascii(a[-1 - std::ptrdiff_t(agree)]) ==
                             fold_ascii(b[-1 - std::ptrdiff_t(agree)]))
    ++agree;
  return agree;
}

}  // namespace

reversed_trie::reversed_trie(name_source names, const hash_key& key)
    : key_(key) {
  // A node for each name and one where each leaves another, at most.
  nodes_.reserve(2 * names.size() + 1);
  add_node(0, nullptr, root);
  edges_.assign(slots_for(0, edge_shift_), edge{});
  // Room for every name to hang by its word: most names are that long.
  words_.assign(slots_for(names.size(), word_shift_), word_edge{});
  node_of_.reserve(names.size());
  // The slot of a name a few ahead is fetched meanwhile: most names take
  // a free one, at random in a table larger than a cache.
  constexpr std::size_t ahead = 8;
  for (std::size_t position = 0; position < names.size(); ++position) {
    if (position + ahead < names.size()) {
      const std::string_view next = names[position + ahead];
      if (next.size() >= 8)
        __builtin_prefetch(&words_[word_hash(fold_ascii_word(load_word(
                                       next.data() + next.size() - 8))) >>
                                   word_shift_]);
    }
    const std::string_view name = names[position];
    const char* const end = name.data() + name.size();
    const auto length = static_cast<std::uint32_t>(name.size());
    std::uint32_t at = root;
    if (length >= 8)
      at = enter_by_word(end, length);
    else
      any_short_ = true;
    for (;;) {
      const std::uint32_t depth = nodes_[at].depth;
      if (depth == length) break;
      const unsigned char byte = fold_ascii(end[-1 - std::ptrdiff_t(depth)]);
      const std::uint32_t next = child(at, byte);
      if (next == 0) {
        const std::uint32_t leaf = add_node(length, end, at);
        set_child(at, byte, leaf);
        at = leaf;
        break;
      }
      // How far the edge's bytes agree with the name's, leftward.
      const std::uint32_t agree = static_cast<std::uint32_t>(
          depth + 1 +
          agree_leftward(end - depth - 1, nodes_[next].spelt_end - depth - 1,
                         std::min(nodes_[next].depth, length) - depth - 1));
      if (agree == nodes_[next].depth) {
        at = next;
        continue;
      }
      // The name leaves the edge, or ends, within it: a node there.
      const std::uint32_t middle = add_node(agree, nodes_[next].spelt_end, at);
      nodes_[middle].unmarked = nodes_[next].unmarked;
      edges_[edge_slot(at, byte)].child = middle;
      set_child(middle, byte_before(next, agree), next);
      nodes_[next].parent = middle;
      at = middle;
    }
    node_of_.push_back(at);
    if (!nodes_[at].name_ends) {
      nodes_[at].name_ends = true;
      for (std::uint32_t up = at;; up = nodes_[up].parent) {
        ++nodes_[up].unmarked;
        if (up == root) break;
      }
    }
  }
}

std::uint32_t reversed_trie::enter_by_word(const char* end,
                                           std::uint32_t length) {
  const std::uint64_t word = fold_ascii_word(load_word(end - 8));
  word_edge& slot = words_[word_slot(word)];
  if (slot.child == 0) {
    slot = {.tag = static_cast<std::uint32_t>(word_hash(word)),
            .child = add_node(length, end, root)};
    return slot.child;
  }
  const std::uint32_t next = slot.child;
  const node& there = nodes_[next];
  const auto agree = static_cast<std::uint32_t>(
      8 + agree_leftward(end - 8, there.spelt_end - 8,
                         std::min(there.depth, length) - 8));
  if (agree == there.depth) return next;
  const std::uint32_t middle = add_node(agree, there.spelt_end, root);
  nodes_[middle].unmarked = nodes_[next].unmarked;
  words_[word_slot(word)].child = middle;
  set_child(middle, byte_before(next, agree), next);
  nodes_[next].parent = middle;
  return middle;
}

void reversed_trie::lay_out_paths() {
  const auto count = static_cast<std::uint32_t>(nodes_.size());
  // A child lies deeper than its parent: the deepest first, each node's
  // size is whole before its parent's takes it in. Sorted by counting, as
  // names are short.
  std::uint32_t deepest = 0;
  for (const node& n : nodes_) deepest = std::max(deepest, n.depth);
  std::vector<std::uint32_t> starts(std::size_t{deepest} + 2, 0);
  for (const node& n : nodes_) ++starts[deepest - n.depth + 1];
  for (std::size_t at = 1; at < starts.size(); ++at)
    starts[at] += starts[at - 1];
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t n = 0; n < count; ++n)
    order[starts[deepest - nodes_[n].depth]++] = n;
  std::vector<std::uint32_t> size(count, 1), heavy(count, 0);
  for (const std::uint32_t n : order) {
    if (n == root) continue;
    const std::uint32_t parent = nodes_[n].parent;
    size[parent] += size[n];
    if (heavy[parent] == 0 || size[n] > size[heavy[parent]]) heavy[parent] = n;
  }
  // Each path from a node that is no heavy child, the shallowest first.
  path_nodes_.reserve(count);
  place_of_.assign(count, 0);
  path_end_.assign(count, 0);
  for (auto top = order.rbegin(); top != order.rend(); ++top) {
    if (*top != root && heavy[nodes_[*top].parent] == *top) continue;
    const auto first = static_cast<std::uint32_t>(path_nodes_.size());
    for (std::uint32_t n = *top;; n = heavy[n]) {
      place_of_[n] = static_cast<std::uint32_t>(path_nodes_.size());
      path_nodes_.push_back(n);
      if (heavy[n] == 0) break;
    }
    const auto end = static_cast<std::uint32_t>(path_nodes_.size());
    for (std::uint32_t place = first; place < end; ++place)
      path_end_[path_nodes_[place]] = end;
  }
  skip_to_.resize(count);
  for (std::uint32_t place = 0; place < count; ++place) skip_to_[place] = place;
}

std::uint32_t reversed_trie::next_open(std::uint32_t at, std::uint32_t end) {
  // Places whose names are all marked are passed for good: each points on
  // to the next that may not be.
  std::uint32_t found = at;
  while (found < end && !open(found)) {
    if (skip_to_[found] == found) skip_to_[found] = found + 1;
    found = skip_to_[found];
  }
  for (std::uint32_t place = at; place < end && place != found;) {
    const std::uint32_t next = skip_to_[place];
    skip_to_[place] = found;
    place = next;
  }
  return found;
}

std::uint32_t reversed_trie::add_node(std::uint32_t depth,
                                      const char* spelt_end,
                                      std::uint32_t parent) {
  nodes_.push_back({.spelt_end = spelt_end,
                    .depth = depth,
                    .parent = parent,
                    .unmarked = 0});
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

unsigned char reversed_trie::byte_before(std::uint32_t node,
                                         std::uint32_t depth) const {
  return fold_ascii(nodes_[node].spelt_end[-1 - std::ptrdiff_t(depth)]);
}

std::size_t reversed_trie::edge_slot(std::uint32_t parent,
                                     unsigned char byte) const {
  const std::size_t mask = edges_.size() - 1;
  for (std::size_t slot =
           filter_hash(std::uint64_t{parent} << 8 | byte, key_) >> edge_shift_;
       ; slot = (slot + 1) & mask) {
    const edge& e = edges_[slot];
    if (e.child == 0 || (e.parent == parent && e.byte == byte)) return slot;
  }
}

std::size_t reversed_trie::word_slot(std::uint64_t word) const {
  const std::size_t mask = words_.size() - 1;
  const std::uint64_t hash = word_hash(word);
  const auto tag = static_cast<std::uint32_t>(hash);
  for (std::size_t slot = hash >> word_shift_;; slot = (slot + 1) & mask) {
    const word_edge& e = words_[slot];
    if (e.child == 0) return slot;
    if (e.tag == tag &&
        fold_ascii_word(load_word(nodes_[e.child].spelt_end - 8)) == word)
      return slot;
  }
}

std::uint32_t reversed_trie::child(std::uint32_t parent,
                                   unsigned char byte) const {
  return edges_[edge_slot(parent, byte)].child;
}

void reversed_trie::set_child(std::uint32_t parent, unsigned char byte,
                              std::uint32_t to) {
  edge& slot = edges_[edge_slot(parent, byte)];
  if (slot.child == 0) {
    // Half of the slots taken at most: past that, twice the slots.
    if (2 * (edge_count_ + 1) > edges_.size()) {
      std::vector<edge> held = std::move(edges_);
      edges_.assign(slots_for(edge_count_ + 1, edge_shift_), edge{});
      for (const edge& e : held)
        if (e.child != 0) edges_[edge_slot(e.parent, e.byte)] = e;
      return set_child(parent, byte, to);
    }
    ++edge_count_;
  }
  edges_[edge_slot(parent, byte)] = {
      .parent = parent, .child = to, .byte = byte};
}

void reversed_trie::mark_node(std::uint32_t node) {
  if (nodes_[node].marked) return;
  nodes_[node].marked = true;
  for (std::uint32_t up = node;; up = nodes_[up].parent) {
    --nodes_[up].unmarked;
    if (up == root) break;
  }
}

void reversed_trie::mark_names_ending_at(const char* end, std::size_t room) {
  if (nodes_[root].unmarked == 0) return;
  // The names shorter than 8 bytes hang from the root by their bytes, the
  // others by their last 8 at once.
  if (any_short_) walk(root, end, std::min<std::size_t>(room, 7));
  if (room < 8) return;
  const std::uint32_t next = word_child(end);
  if (next == 0 || !edge_stands(next, 7, end, room)) return;
  walk(next, end, room);
}

void reversed_trie::mark_names_ending_at_each(std::span<const ending> endings) {
  // A group at a time, each step for the whole group before the next: the
  // slots of the ends' last 8 bytes, then the nodes they lead to, then the
  // bytes that spell those nodes. The group's waits for memory overlap,
  // however few ends a file has.
  constexpr std::size_t group = 32;
  const std::size_t mask = words_.size() - 1;
  // A guess at the child, from the first slot whose tag agrees with the
  // word's hash: only what to fetch hangs on it.
  const auto likely_child = [&](std::uint64_t hash) -> std::uint32_t {
    for (std::size_t slot = hash >> word_shift_;; slot = (slot + 1) & mask) {
      const word_edge& e = words_[slot];
      if (e.child == 0 || e.tag == static_cast<std::uint32_t>(hash))
        return e.child;
    }
  };
  std::uint64_t hashes[group];
  std::uint32_t children[group];
  for (std::size_t first = 0; first < endings.size(); first += group) {
    const std::span<const ending> ends =
        endings.subspan(first, std::min(group, endings.size() - first));
    for (std::size_t at = 0; at < ends.size(); ++at) {
      if (ends[at].room < 8) continue;
      hashes[at] = word_hash(fold_ascii_word(load_word(ends[at].end - 8)));
      __builtin_prefetch(&words_[hashes[at] >> word_shift_]);
    }
    for (std::size_t at = 0; at < ends.size(); ++at) {
      children[at] = ends[at].room >= 8 ? likely_child(hashes[at]) : 0;
      if (children[at] != 0) __builtin_prefetch(&nodes_[children[at]]);
    }
    for (std::size_t at = 0; at < ends.size(); ++at) {
      if (children[at] == 0) continue;
      const node& n = nodes_[children[at]];
      __builtin_prefetch(n.spelt_end - 8);
      __builtin_prefetch(n.spelt_end - n.depth);
    }
    for (const ending& e : ends) mark_names_ending_at(e.end, e.room);
  }
}

void reversed_trie::walk(std::uint32_t at, const char* end, std::size_t room) {
  // Most walks end within a few edges: those go an edge at a time. One
  // that goes on, as bytes crafted to match long names almost do, goes on
  // along the heavy paths.
  constexpr int edge_steps = 8;
  for (int step = 0; nodes_[at].unmarked > 0; ++step) {
    if (step == edge_steps) {
      // Laid out the first time that a walk goes this far: most clients'
      // walks never do.
      if (path_nodes_.empty()) lay_out_paths();
      return mark_along_paths(at, end, room);
    }
    if (nodes_[at].name_ends) mark_node(at);
    const std::uint32_t depth = nodes_[at].depth;
    if (depth >= room) return;
    const std::uint32_t next =
        child(at, fold_ascii(end[-1 - std::ptrdiff_t(depth)]));
    if (next == 0 || !edge_stands(next, depth, end, room)) return;
    at = next;
  }
}

bool reversed_trie::edge_stands(std::uint32_t next, std::uint32_t from,
                                const char* end, std::size_t room) const {
  // The rest of the edge's bytes, as they stand in the name.
  const std::uint32_t next_depth = nodes_[next].depth;
  if (next_depth > room) return false;
  const std::size_t span = next_depth - from - 1;
  return equal_folded(
      std::string_view(end - next_depth, span),
      std::string_view(nodes_[next].spelt_end - next_depth, span));
}

void reversed_trie::mark_along_paths(std::uint32_t at, const char* end,
                                     std::size_t room) {
  while (nodes_[at].unmarked > 0) {
    // Down the heavy path from here, as far as the bytes agree with the
    // name that spells its deepest node.
    const std::uint32_t depth = nodes_[at].depth;
    const std::uint32_t path_end = path_end_[at];
    const std::uint32_t deepest = path_nodes_[path_end - 1];
    const std::size_t most = std::min<std::size_t>(nodes_[deepest].depth, room);
    const std::size_t reach =
        depth + agree_leftward(end - depth, nodes_[deepest].spelt_end - depth,
                               most - depth);
    // Every name on the way ends there.
    for (std::uint32_t place = next_open(place_of_[at], path_end);
         place < path_end && nodes_[path_nodes_[place]].depth <= reach;
         place = next_open(place + 1, path_end))
      mark_node(path_nodes_[place]);
    // The deepest node of the path within reach; a byte that leaves the
    // path inside its next edge leaves every other edge too.
    const auto within = std::upper_bound(
        path_nodes_.begin() + place_of_[at], path_nodes_.begin() + path_end,
        reach, [&](std::size_t bound, std::uint32_t n) {
          return bound < nodes_[n].depth;
        });
    const std::uint32_t last = *(within - 1);
    if (nodes_[last].depth != reach || reach >= room) return;
    // Off the path, by the byte that left it.
    const std::uint32_t next =
        child(last, fold_ascii(end[-1 - std::ptrdiff_t(reach)]));
    if (next == 0 ||
        !edge_stands(next, static_cast<std::uint32_t>(reach), end, room))
      return;
    at = next;
  }
}

}  // namespace trimwell
