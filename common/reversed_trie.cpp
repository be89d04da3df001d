#include "common/reversed_trie.h"

#include <algorithm>
#include <bit>

#include "common/names.h"

namespace trimwell {

namespace {

constexpr std::uint32_t root = 0;

std::uint64_t edge_key(std::uint32_t parent, unsigned char byte) {
  return (std::uint64_t{parent} << 8 | byte) + 1;
}

}  // namespace

reversed_trie::reversed_trie(name_source names, const hash_key& key)
    : key_(key) {
  // Each name read once: a walk reads them over and over.
  spelt_.reserve(names.size());
  for (std::size_t position = 0; position < names.size(); ++position)
    spelt_.push_back(names[position]);
  nodes_.reserve(names.size() + 1);
  add_node(0, 0, root);
  std::size_t slots = 16;
  while (slots < 4 * names.size()) slots *= 2;
  edge_keys_.assign(slots, 0);
  edge_children_.assign(slots, 0);
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
  node_of_.reserve(names.size());
  for (std::size_t position = 0; position < spelt_.size(); ++position) {
    const std::string_view name = spelt_[position];
    const auto length = static_cast<std::uint32_t>(name.size());
    std::uint32_t at = root;
    for (;;) {
      const std::uint32_t depth = nodes_[at].depth;
      if (depth == length) break;
      const unsigned char byte = fold_ascii(name[length - depth - 1]);
      const std::uint32_t next = child(at, byte);
      if (next == 0) {
        const std::uint32_t leaf = add_node(
            length, static_cast<std::uint32_t>(position), at);
        set_child(at, byte, leaf);
        at = leaf;
        break;
      }
      // How far the edge's bytes agree with the name's, leftward.
      const std::string_view edge = spelt_[nodes_[next].spelt_by];
      const std::uint32_t edge_end = std::min(nodes_[next].depth, length);
      std::uint32_t agree = depth + 1;
      while (agree < edge_end &&
             fold_ascii(edge[edge.size() - agree - 1]) ==
                 fold_ascii(name[length - agree - 1]))
        ++agree;
      if (agree == nodes_[next].depth) {
        at = next;
        continue;
      }
      // The name leaves the edge, or ends, within it: a node there.
      const std::uint32_t middle =
          add_node(agree, nodes_[next].spelt_by, at);
      nodes_[middle].unmarked = nodes_[next].unmarked;
      set_child(at, byte, middle);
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
  lay_out_paths();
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
  for (std::uint32_t place = 0; place < count; ++place)
    skip_to_[place] = place;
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
                                      std::uint32_t spelt_by,
                                      std::uint32_t parent) {
  nodes_.push_back({.depth = depth,
                    .spelt_by = spelt_by,
                    .parent = parent,
                    .unmarked = 0});
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

unsigned char reversed_trie::byte_before(std::uint32_t node,
                                         std::uint32_t depth) const {
  const std::string_view name = spelt_[nodes_[node].spelt_by];
  return fold_ascii(name[name.size() - depth - 1]);
}

std::uint32_t reversed_trie::child(std::uint32_t parent,
                                   unsigned char byte) const {
  const std::uint64_t key = edge_key(parent, byte);
  const std::size_t mask = edge_keys_.size() - 1;
  for (std::size_t slot = filter_hash(key, key_) >> shift_;;
       slot = (slot + 1) & mask) {
    if (edge_keys_[slot] == key) return edge_children_[slot];
    if (edge_keys_[slot] == 0) return 0;
  }
}

void reversed_trie::set_child(std::uint32_t parent, unsigned char byte,
                              std::uint32_t to) {
  const std::uint64_t key = edge_key(parent, byte);
  const std::size_t mask = edge_keys_.size() - 1;
  for (std::size_t slot = filter_hash(key, key_) >> shift_;;
       slot = (slot + 1) & mask) {
    if (edge_keys_[slot] == key || edge_keys_[slot] == 0) {
      edge_keys_[slot] = key;
      edge_children_[slot] = to;
      return;
    }
  }
}

void reversed_trie::mark_node(std::uint32_t node) {
  if (nodes_[node].marked) return;
  nodes_[node].marked = true;
  for (std::uint32_t up = node;; up = nodes_[up].parent) {
    --nodes_[up].unmarked;
    if (up == root) break;
  }
}

namespace {

// How many bytes before the two ends agree, ASCII letter case aside, up to
// most: eight at a time.
std::size_t agree_leftward(const char* a, const char* b, std::size_t most) {
  std::size_t agree = 0;
  for (; agree + 8 <= most; agree += 8) {
    const std::uint64_t differ =
        fold_ascii_word(load_word(a - agree - 8)) ^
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

void reversed_trie::mark_names_ending_at(const char* end, std::size_t room) {
  // Most walks end within a few edges: those go an edge at a time. One
  // that goes on, as bytes crafted to match long names almost do, goes on
  // along the heavy paths.
  constexpr int edge_steps = 8;
  std::uint32_t at = root;
  for (int step = 0; nodes_[at].unmarked > 0; ++step) {
    if (step == edge_steps) return mark_along_paths(at, end, room);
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
  const std::string_view spelt = spelt_[nodes_[next].spelt_by];
  const std::size_t span = next_depth - from - 1;
  return equal_folded(std::string_view(end - next_depth, span),
                      spelt.substr(spelt.size() - next_depth, span));
}

void reversed_trie::mark_along_paths(std::uint32_t at, const char* end,
                                     std::size_t room) {
  while (nodes_[at].unmarked > 0) {
    // Down the heavy path from here, as far as the bytes agree with the
    // name that spells its deepest node.
    const std::uint32_t depth = nodes_[at].depth;
    const std::uint32_t path_end = path_end_[at];
    const std::uint32_t deepest = path_nodes_[path_end - 1];
    const std::string_view name = spelt_[nodes_[deepest].spelt_by];
    const std::size_t most = std::min<std::size_t>(nodes_[deepest].depth, room);
    const std::size_t reach =
        depth + agree_leftward(end - depth, name.data() + name.size() - depth,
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
