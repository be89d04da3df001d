// Names that may end where a search stands, found by walking leftward
// from there: a trie of the names read backwards, ASCII letter case
// aside, with a chain of single children kept as one edge. A name of 8
// bytes or more enters it by its last 8 at once, as one key: most names
// differ there, so that most walks and most names put in take one look
// at the trie's top, not one for each of its levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
// stops at once where every name it could reach is marked already. The
// paths are laid out the first time a walk goes deep, as few do. About 70
// bytes a name where names differ in their last 8 bytes, as most do, and
// no walk goes deep; 240 at most.
class reversed_trie {
 public:
  reversed_trie(name_source names, const hash_key& key);

  // Marks each name that the bytes just before end spell, within room of
  // them.
  void mark_names_ending_at(const char* end, std::size_t room);

  // The same for each of many ends, whose order does not matter. The
  // trie's nodes for the ends ahead are fetched from memory meanwhile, so
  // that the waits for them overlap: a large trie is read at random, a
  // cache miss or two a walk.
  struct ending {
    const char* end;
    std::size_t room;
  };
  void mark_names_ending_at_each(std::span<const ending> endings);

  // Marks the name at the position.
  void mark(std::size_t position) { mark_node(node_of_[position]); }

  // Whether the name at the position, or one equal to it, was marked.
  bool marked(std::size_t position) const {
    return nodes_[node_of_[position]].marked;
  }

  bool empty() const { return node_of_.empty(); }

 private:
  struct node {
    const char* spelt_end;  // of a name whose last depth bytes these are
    std::uint32_t depth;    // the bytes from the end to here
    std::uint32_t parent;
    std::uint32_t unmarked;  // names at or below here not marked yet
    bool name_ends = false;  // a name is these bytes
    bool marked = false;
  };
  // An edge by its first byte, below a node (0: free, as the root is no
  // one's child).
  struct edge {
    std::uint32_t parent;
    std::uint32_t child;
    unsigned char byte;
  };
  // An edge from the root by the last 8 bytes, folded, of the names below
  // it (0: free), by the high bits of the word's hash: the word itself is
  // the child's.
  struct word_edge {
    std::uint32_t tag;
    std::uint32_t child;
  };

  std::uint32_t add_node(std::uint32_t depth, const char* spelt_end,
                         std::uint32_t parent);
  // Puts the name in from the root by its last 8 bytes: gives the node of
  // 8 bytes or more on its way, made where none was.
  std::uint32_t enter_by_word(const char* end, std::uint32_t length);
  // The edges by their first byte, and by a word.
  std::size_t edge_slot(std::uint32_t parent, unsigned char byte) const;
  std::size_t word_slot(std::uint64_t word) const;
  // The child by the word that the 8 bytes before end fold to; 0 for none.
  std::uint32_t word_child(const char* end) const {
    return words_[word_slot(fold_ascii_word(load_word(end - 8)))].child;
  }
  std::uint64_t word_hash(std::uint64_t word) const {
    return filter_hash(word, key_);
  }
  // The walk from at on, an edge at a time and then along the heavy paths.
  void walk(std::uint32_t at, const char* end, std::size_t room);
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
  // Lays the nodes out along heavy paths, once every name is in and marks
  // may have been made.
  void lay_out_paths();
  // The first place from at on, within the path that ends at end, whose
  // node ends a name not marked yet; end where none does.
  std::uint32_t next_open(std::uint32_t at, std::uint32_t end);
  bool open(std::uint32_t place) const {
    const node& n = nodes_[path_nodes_[place]];
    return n.name_ends && !n.marked;
  }

  hash_key key_;                        // of the edges' hash
  std::vector<node> nodes_;             // the root first
  std::vector<std::uint32_t> node_of_;  // by the names' positions
  // Open addressing: the edges by their first byte, grown as they come,
  // and the words, sized for every name at once.
  std::vector<edge> edges_;
  std::size_t edge_count_ = 0;
  unsigned edge_shift_ = 0;
  std::vector<word_edge> words_;
  unsigned word_shift_ = 0;
  bool any_short_ = false;  // some name is shorter than 8 bytes
  // The nodes path by path, each path from its top down; for each node its
  // place there and the end of its path; for each place, where to look on
  // for a name not marked yet.
  std::vector<std::uint32_t> path_nodes_;
  std::vector<std::uint32_t> place_of_;
  std::vector<std::uint32_t> path_end_;
  std::vector<std::uint32_t> skip_to_;
};

}  // namespace trimwell
