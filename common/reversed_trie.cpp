#include "common/reversed_trie.h"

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
    : names_(names), key_(key) {
  nodes_.reserve(names.size() + 1);
  add_node(0, 0, root);
  std::size_t slots = 16;
  while (slots < 4 * names.size()) slots *= 2;
  edge_keys_.assign(slots, 0);
  edge_children_.assign(slots, 0);
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
  node_of_.reserve(names.size());
  for (std::size_t position = 0; position < names.size(); ++position) {
    const std::string_view name = names[position];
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
      const std::string_view edge = names_[nodes_[next].spelt_by];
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
  const std::string_view name = names_[nodes_[node].spelt_by];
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
      if (edge_keys_[slot] == 0) ++edge_count_;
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

void reversed_trie::mark_names_ending_at(const char* end, std::size_t room) {
  std::uint32_t at = root;
  while (nodes_[at].unmarked > 0) {
    if (nodes_[at].name_ends) mark_node(at);
    const std::uint32_t depth = nodes_[at].depth;
    if (depth >= room) return;
    const std::uint32_t next = child(at, fold_ascii(end[-1 - std::ptrdiff_t(depth)]));
    if (next == 0) return;
    const std::uint32_t next_depth = nodes_[next].depth;
    if (next_depth > room) return;
    // The rest of the edge's bytes, as they stand in the name.
    const std::string_view name = names_[nodes_[next].spelt_by];
    const std::size_t span = next_depth - depth - 1;
    if (!equal_folded(std::string_view(end - next_depth, span),
                      name.substr(name.size() - next_depth, span)))
      return;
    at = next;
  }
}

}  // namespace trimwell
