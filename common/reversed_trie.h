// Names that may end where a search stands, found by walking leftward
// from there: a trie of the names read backwards, ASCII letter case
// aside, with a chain of single children kept as one edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/keyed_hash.h"
#include "common/name_index.h"

namespace trimwell {

// The names of a list, whose bytes must outlive it. A walk from an end follows
// the trie's heavy paths (each node's child with the most below it): along
// one it compares the bytes there with a name's a word at a time, and it
// leaves one for another at most once for each doubling of the names. So
// it costs the same whatever names of whatever lengths the list has, and
// stops at once where every name it could reach is marked already. About
// 140 bytes a name at most.
class reversed_trie {
 public:
  reversed_trie(name_source names, const hash_key& key);

  // Marks each name that the bytes just before end spell, within room of
  // them.
  void mark_names_ending_at(const char* end, std::size_t room);

  // Marks the name at the position.
  void mark(std::size_t position) { mark_node(node_of_[position]); }

  // Whether the name at the position, or one equal to it, was marked.
  bool marked(std::size_t position) const {
    return nodes_[node_of_[position]].marked;
  }

  bool empty() const { return node_of_.empty(); }

 private:
  struct node {
    std::uint32_t depth;      // the bytes from the end to here
    std::uint32_t spelt_by;   // a name whose last depth bytes these are
    std::uint32_t parent;
    std::uint32_t unmarked;   // names at or below here not marked yet
    bool name_ends = false;   // a name is these bytes
    bool marked = false;
  };

  std::uint32_t add_node(std::uint32_t depth, std::uint32_t spelt_by,
                         std::uint32_t parent);
  // The child on the edge whose first byte is the folded byte; 0 for none
  // (the root is no one's child).
  std::uint32_t child(std::uint32_t parent, unsigned char byte) const;
  void set_child(std::uint32_t parent, unsigned char byte, std::uint32_t to);
  // The byte at depth + 1 from the end of the name that spells the node.
  unsigned char byte_before(std::uint32_t node, std::uint32_t depth) const;
  void mark_node(std::uint32_t node);
  // Whether the bytes before end spell the edge down to next from the
  // depth from, within room.
  bool edge_stands(std::uint32_t next, std::uint32_t from, const char* end,
                   std::size_t room) const;
  // The walk from at on, along the heavy paths.
  void mark_along_paths(std::uint32_t at, const char* end, std::size_t room);
  // Lays the nodes out along heavy paths, once every name is in.
  void lay_out_paths();
  // The first place from at on, within the path that ends at end, whose
  // node ends a name not marked yet; end where none does.
  std::uint32_t next_open(std::uint32_t at, std::uint32_t end);
  bool open(std::uint32_t place) const {
    const node& n = nodes_[path_nodes_[place]];
    return n.name_ends && !n.marked;
  }

  std::vector<std::string_view> spelt_;  // the names, by their positions
  hash_key key_;  // of the edges' hash
  std::vector<node> nodes_;   // the root first
  std::vector<std::uint32_t> node_of_;  // by the names' positions
  // The edges, open addressing: a key of parent and byte (0: free), and
  // the child.
  std::vector<std::uint64_t> edge_keys_;
  std::vector<std::uint32_t> edge_children_;
  unsigned shift_ = 0;
  // The nodes path by path, each path from its top down; for each node its
  // place there and the end of its path; for each place, where to look on
  // for a name not marked yet.
  std::vector<std::uint32_t> path_nodes_;
  std::vector<std::uint32_t> place_of_;
  std::vector<std::uint32_t> path_end_;
  std::vector<std::uint32_t> skip_to_;
};

}  // namespace trimwell
