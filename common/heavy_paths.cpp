#include "common/heavy_paths.h"

#include <algorithm>

namespace trimwell {

heavy_paths::heavy_paths(std::span<const std::uint32_t> parents,
                         std::span<const std::uint32_t> depths) {
  const auto count = static_cast<std::uint32_t>(parents.size());
  // The deepest first, so that each node's size is whole before its
  // parent takes it in: sorted by counting, as depths are a name's length
  // at most.
  const std::uint32_t deepest =
      count == 0 ? 0 : *std::max_element(depths.begin(), depths.end());
  std::vector<std::uint32_t> starts(std::size_t{deepest} + 2, 0);
  for (const std::uint32_t depth : depths) ++starts[deepest - depth + 1];
  for (std::size_t at = 1; at < starts.size(); ++at)
    starts[at] += starts[at - 1];
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t node = 0; node < count; ++node)
    order[starts[deepest - depths[node]]++] = node;
  std::vector<std::uint32_t> size(count, 1), heavy(count, 0);
  for (const std::uint32_t node : order) {
    if (node == 0) continue;
    const std::uint32_t parent = parents[node];
    size[parent] += size[node];
    if (heavy[parent] == 0 || size[node] > size[heavy[parent]])
      heavy[parent] = node;
  }
  // Each path from its top, a node that is no heavy child, the shallowest
  // first.
  nodes_.reserve(count);
  place_of_.assign(count, 0);
  path_end_.assign(count, 0);
  for (auto top = order.rbegin(); top != order.rend(); ++top) {
    if (*top != 0 && heavy[parents[*top]] == *top) continue;
    const auto first = static_cast<std::uint32_t>(nodes_.size());
    for (std::uint32_t node = *top;; node = heavy[node]) {
      place_of_[node] = static_cast<std::uint32_t>(nodes_.size());
      nodes_.push_back(node);
      if (heavy[node] == 0) break;
    }
    const auto end = static_cast<std::uint32_t>(nodes_.size());
    for (std::uint32_t place = first; place < end; ++place)
      path_end_[nodes_[place]] = end;
  }
  skip_to_.resize(count);
  for (std::uint32_t place = 0; place < count; ++place) skip_to_[place] = place;
}

}  // namespace trimwell
