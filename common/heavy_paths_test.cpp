#include "common/heavy_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace trimwell {
namespace {

// A tree by each node's parent and depth; the root, 0, is its own parent.
struct tree {
  std::vector<std::uint32_t> parent, depth;
  heavy_paths paths() const {
    return heavy_paths(
        parent.size(), [&](std::uint32_t n) { return parent[n]; },
        [&](std::uint32_t n) { return depth[n]; });
  }
};

// The nodes of the node's path, top down.
std::vector<std::uint32_t> path_of(const heavy_paths& paths, node_id node) {
  const path_place end = paths.end_of_path(node);
  path_place top = paths.place_of(node);
  while (top.index > 0 &&
         paths.end_of_path(paths.node_at({top.index - 1})) == end)
    --top.index;
  std::vector<std::uint32_t> nodes;
  for (path_place at = top; at < end; ++at.index)
    nodes.push_back(paths.node_at(at).index);
  return nodes;
}

TEST(HeavyPaths, EachPathGoesDownByTheChildWithTheMostNodesBelow) {
  //   0 -- 1 -- 3
  //   |
  //   2 -- 4
  //   |
  //   5 -- 6
  // Node 2 has four nodes at and below it, node 1 two: the root's path
  // goes through 2, then 5 (two) over 4 (one), then 6.
  const tree t{{0, 0, 0, 1, 2, 2, 5}, {0, 1, 1, 2, 2, 2, 3}};
  const heavy_paths paths = t.paths();
  EXPECT_EQ(path_of(paths, {0}), (std::vector<std::uint32_t>{0, 2, 5, 6}));
  EXPECT_EQ(path_of(paths, {6}), (std::vector<std::uint32_t>{0, 2, 5, 6}));
  EXPECT_EQ(path_of(paths, {1}), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(path_of(paths, {4}), (std::vector<std::uint32_t>{4}));
  // Every node has one place, and node_at undoes place_of.
  std::set<std::uint32_t> places;
  for (std::uint32_t n = 0; n < t.parent.size(); ++n) {
    places.insert(paths.place_of({n}).index);
    EXPECT_EQ(paths.node_at(paths.place_of({n})).index, n);
  }
  EXPECT_EQ(places.size(), t.parent.size());
}

TEST(HeavyPaths, TheNextOpenPlaceSkipsWhatWasClosedForGood) {
  // One path of six nodes, 0 to 5.
  const tree t{{0, 0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}};
  heavy_paths paths = t.paths();
  ASSERT_EQ(path_of(paths, {0}),
            (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  std::vector<bool> open(6, true);
  const auto is_open = [&](node_id n) { return bool(open[n.index]); };
  const path_place end = paths.end_of_path({0});
  EXPECT_EQ(paths.next_open({0}, end, is_open).index, 0u);
  open[0] = open[1] = open[2] = open[4] = false;
  EXPECT_EQ(paths.next_open({0}, end, is_open).index, 3u);
  EXPECT_EQ(paths.next_open({4}, end, is_open).index, 5u);
  open[3] = false;
  EXPECT_EQ(paths.next_open({1}, end, is_open).index, 5u);
  open[5] = false;
  EXPECT_EQ(paths.next_open({0}, end, is_open), end);
}

}  // namespace
}  // namespace trimwell
