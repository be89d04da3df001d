// A tree's nodes laid out along heavy paths, so that a walk down the tree
// can follow long stretches of it as one run of bytes.
//
// Each node's heavy child is the child with the most nodes below it; the
// heavy path through a node goes down from the top of its path by heavy
// children alone, to a leaf. A walk that leaves its path goes to a light
// child, below which lie at most half of the nodes below the node it left:
// so a walk from the root changes path at most once for each doubling of
// the tree's size, however deep it goes, and every stretch in between is
// one comparison with the bytes that spell the path's deepest node.
//
// Each path is stored from its top down, so that a path's nodes by depth
// are a run of places; for each place, the next place on its path whose
// node is still open (one that a walk must still visit, as the tree that
// owns the paths decides) is found in amortized constant time, as each
// place passed for good points on past itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trimwell {

// A node of a tree, by its index among the tree's nodes; the root is 0.
struct node_id {
  std::uint32_t index = 0;
  bool operator==(const node_id&) const = default;
};

// A node's place among the nodes laid out path by path.
struct path_place {
  std::uint32_t index = 0;
  auto operator<=>(const path_place&) const = default;
};

class heavy_paths {
 public:
  heavy_paths() = default;
  // The layout of the tree of count nodes given by each node's parent (the
  // root's own is itself) and depth, a child deeper than its parent.
  template <typename Parent, typename Depth>
  heavy_paths(std::size_t count, const Parent& parent, const Depth& depth);

  bool empty() const { return nodes_.empty(); }

  path_place place_of(node_id node) const { return {place_of_[node.index]}; }
  node_id node_at(path_place place) const { return {nodes_[place.index]}; }
  // The place just past the deepest node of the node's path.
  path_place end_of_path(node_id node) const { return {path_end_[node.index]}; }

  // The first place from at on, before end, whose node is open, or end.
  // A node once closed must stay closed: the places passed are skipped
  // from then on, each pointing on to the place found, as union-find's
  // paths are compressed.
  template <typename Open>
  path_place next_open(path_place at, path_place end, const Open& open) {
    std::uint32_t found = at.index;
    while (found < end.index && !open(node_id{nodes_[found]})) {
      if (skip_to_[found] == found) skip_to_[found] = found + 1;
      found = skip_to_[found];
    }
    for (std::uint32_t place = at.index; place < end.index && place != found;) {
      const std::uint32_t next = skip_to_[place];
      skip_to_[place] = found;
      place = next;
    }
    return {found};
  }

 private:
  std::vector<std::uint32_t> nodes_;     // by place, each path top down
  std::vector<std::uint32_t> place_of_;  // by node
  std::vector<std::uint32_t> path_end_;  // by node: a place
  // By place: where to look on for an open node; itself until passed.
  std::vector<std::uint32_t> skip_to_;
};

template <typename Parent, typename Depth>
heavy_paths::heavy_paths(std::size_t nodes, const Parent& parent,
                         const Depth& depth) {
  const auto count = static_cast<std::uint32_t>(nodes);
  // The deepest first, so that each node's size is whole before its
  // parent takes it in: sorted by counting, as depths are a name's length
  // at most.
  std::uint32_t deepest = 0;
  for (std::uint32_t node = 0; node < count; ++node)
    deepest = std::max<std::uint32_t>(deepest, depth(node));
  std::vector<std::uint32_t> order(count);
  {
    std::vector<std::uint32_t> starts(std::size_t{deepest} + 2, 0);
    for (std::uint32_t node = 0; node < count; ++node)
      ++starts[deepest - depth(node) + 1];
    for (std::size_t at = 1; at < starts.size(); ++at)
      starts[at] += starts[at - 1];
    for (std::uint32_t node = 0; node < count; ++node)
      order[starts[deepest - depth(node)]++] = node;
  }
  // Each node's heavy child, and its size meanwhile, in the room that the
  // layout takes next.
  std::vector<std::uint32_t> heavy(count, 0);
  place_of_.assign(count, 1);
  std::vector<std::uint32_t>& size = place_of_;
  for (const std::uint32_t node : order) {
    if (node == 0) continue;
    const std::uint32_t up = parent(node);
    size[up] += size[node];
    if (heavy[up] == 0 || size[node] > size[heavy[up]]) heavy[up] = node;
  }
  // Each path from its top, a node that is no heavy child, the shallowest
  // first.
  nodes_.reserve(count);
  path_end_.assign(count, 0);
  for (auto top = order.rbegin(); top != order.rend(); ++top) {
    if (*top != 0 && heavy[parent(*top)] == *top) continue;
    const auto first = static_cast<std::uint32_t>(nodes_.size());
    for (std::uint32_t node = *top;; node = heavy[node]) {
      nodes_.push_back(node);
      if (heavy[node] == 0) break;
    }
    const auto end = static_cast<std::uint32_t>(nodes_.size());
    for (std::uint32_t place = first; place < end; ++place)
      path_end_[nodes_[place]] = end;
  }
  for (std::uint32_t place = 0; place < count; ++place)
    place_of_[nodes_[place]] = place;
  skip_to_.resize(count);
  for (std::uint32_t place = 0; place < count; ++place) skip_to_[place] = place;
}

}  // namespace trimwell
