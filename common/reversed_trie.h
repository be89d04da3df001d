// Names that end where a search stands, found by walking leftward from
// there through a trie of the names read backwards, ASCII letter case
// aside.
//
// How the search works, from its plain loop up
// ============================================
//
// The plain search. For every ".lgo" in an effect file, and for every
// model name, compare the name with the bytes just before the dot:
//
//     for each ".lgo" at dot:
//       for each name:
//         if lowered(bytes[dot - name.size() .. dot]) == lowered(name):
//           mark name
//
// That is all the search does; the tests' `found_plainly` is this loop.
// It costs names x endings: 100,000 models and a million ".lgo" make 10^11
// compares. Each refinement below keeps its answer and cuts its cost.
//
// 1. The trie. The names are put in a trie read from their last byte, each
//    chain of single children kept as one edge, so that one walk from the
//    dot leftward meets every name that ends there, and stops where no
//    name goes on. A walk reads only its room, the bytes back to the
//    ".lgo" before: a name that would reach past it holds ".lgo" itself,
//    and is kept from the start. Rooms lie end to end, so no byte is read
//    by two walks. For "fx01", "afx01", "bfx01" and "glow":
//
//        root --"10xf"--> (fx01) --"a"--> (afx01)
//          |                    `--"b"--> (bfx01)
//          `--"wolg"--> (glow)
//
// 2. The last word. A name of 8 bytes or more hangs from the root by its
//    last 8 at once, one hashed key: most names differ there, so most
//    walks take one look and end. In front of it, a filter of one bit for
//    each name's last 8 bytes (`suffix_filter`, in effect_files.h) turns
//    away most ".lgo" before the trie is looked at: the ".lgo" of a
//    client's effect files mostly end models that no search asks for.
//
// 3. The layout. A walk still takes a look at each node it passes: bytes
//    crafted to match names far back (every string of a and b before one
//    word) make each walk as deep as its room. Once the walks have taken a
//    step for every four nodes, as much as the layout costs, the nodes are
//    laid out along heavy paths (heavy_paths.h): from each node down the
//    child with the most nodes below. A walk then follows its path as one
//    run of bytes, compared sixteen at a time, and leaves it by one look
//    in a table keyed by the path, the depth and the byte. Leaving a path
//    goes to a child with at most half the nodes below: at most one look
//    for each halving of the names. A client whose walks stay shallow
//    never pays for it.
//
// 4. One length below. Where every name below a node has one length, a
//    walk looks those bytes up by their hash (`piece_hash`) at once,
//    however many names there are, behind eight bits a slot that turn
//    most bytes away: every string of a and b then costs one look. The
//    bits alone take a quarter off such walks.
//
// 5. Groups of walks. The walks of a piece of the file go 32 at a time,
//    each step for the whole group before the next, so that their waits
//    for memory overlap; each walk is still the one walk above. A file
//    that names models of a list of 2^18 at random walks in 0.14 s where
//    one walk at a time takes 0.23; of 2^20, 0.30 s where it takes 0.81.
//
// The bound. Every step reads bytes before the end and within the room, at
// most a few times each; each name is marked at most once; a walk ends
// where every name below it is marked or too long for the room. So a walk
// costs at most a constant times its room, and the search a constant
// times the bytes, plus the names once each, whatever the names. In looks
// at memory a walk takes: one for the word, then one off a path for each
// halving of the names below, at most 1 + log2(names), and none where the
// names below have one length. Names of every length below one word (`x`
// and each string of a and b) meet that bound: their walks leave a path
// at every other byte, each a look at a table larger than the cache.
//
// The folds of names outside ASCII are walked a character at a time, as
// effect_files.h says: a character is a step through the trie of the
// folds, remembered by where the walk stood and the character's bytes,
// and each 32 bytes of a walk are remembered whole, by their bytes and
// where the walk stood, in a slot that the bytes from there to the end
// pick. A file that walks the same deep run of folds from every ".lgo"
// costs 2.4 to 2.9 times a random one in added bytes, where it cost 13
// a character at a time. Walks that go apart, more than the table keeps,
// cost what their steps do, 14 times a random file's: a step for each
// character, each a fold and a compare of bytes within an edge, or a
// look at the table of steps at a node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/heavy_paths.h"
#include "common/keyed_hash.h"
#include "common/name_index.h"
#include "common/open_table.h"

namespace trimwell {

class reversed_trie {
 public:
  // A trie of the names, whose bytes must outlive it. One whose names all
  // hang by their bytes is walked a byte at a time, by cursors alone.
  enum class hang { by_last_word, by_bytes };
  reversed_trie(name_source names, const hash_key& key,
                hang names_hang = hang::by_last_word);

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
    return at(node_of_[position]).marked;
  }

  bool empty() const { return node_of_.empty(); }

  // Where a walk a byte at a time stands: the bytes read so far spell the
  // last depth bytes of the names at and below node.
  struct cursor {
    node_id node;
    std::uint32_t depth = 0;
    bool operator==(const cursor&) const = default;
  };
  cursor top() const { return {}; }
  // Moves the cursor leftward through the bytes, the last of them first:
  // false, and the cursor left anywhere, where no name not yet marked goes
  // on so. In registers throughout: a cursor given back by value through
  // memory, a step at a time, stalls on each.
  bool step_through(cursor& at, std::string_view bytes) const;
  // How many bytes a step may read on from the cursor before it meets
  // the node its edge leads to: those it only compares.
  std::uint32_t left_in_edge(cursor where) const {
    return at(where.node).depth - where.depth;
  }
  // Whether some name at or below the cursor is not marked yet.
  bool open(cursor where) const { return at(where.node).unmarked != 0; }
  // Marks the name that the bytes read so far spell, if one is sought.
  void mark_at(cursor where) {
    const node& n = at(where.node);
    if (where.depth == n.depth && n.name_ends) mark_node(where.node);
  }

  // Whether the walks went deep enough for the layout, and how many looks
  // at a node's children they took, along edges and off paths: only the
  // tests ask, to hold both stages to the rule and the walks to their
  // cost.
  bool laid_out() const { return !paths_.empty(); }
  std::size_t looks() const { return looks_; }
  // How many times the trie was laid out: once at most.
  std::size_t layouts() const { return layouts_; }

 private:
  struct node {
    const char* spelt_end;  // of a name whose last depth bytes these are
    std::uint32_t depth;    // the bytes from the end to here
    std::uint32_t parent;
    std::uint32_t unmarked = 0;  // names at or below here not marked yet
    // The lengths of the names at or below here.
    std::uint32_t shortest = UINT32_MAX;
    std::uint32_t longest = 0;
    bool name_ends = false;  // a name is these bytes
    bool marked = false;
  };
  // An edge by its first byte, below a node (child 0: free, as the root is
  // no one's child).
  struct edge {
    std::uint32_t parent = 0;
    std::uint32_t child = 0;
    unsigned char byte = 0;
    bool free() const { return child == 0; }
  };
  // An edge from the root by the last 8 bytes, lowered, of the names below
  // it (child 0: free), by the high bits of the word's hash: the word
  // itself is the child's.
  struct word_edge {
    std::uint32_t tag = 0;
    std::uint32_t child = 0;
    bool free() const { return child == 0; }
  };
  // A name by its hash, once the walks go deep: the bits of its hash next
  // below those that pick its slot, and its node (0: free).
  struct hashed_name {
    std::uint32_t tag = 0;
    std::uint32_t node = 0;
    bool free() const { return node == 0; }
  };
  // A child that leaves a heavy path, by the path's end, the depth it
  // leaves at and its first byte, once laid out (child 0: free): the whole
  // key, as a walk that leaves a path asks at once.
  struct leaving_edge {
    std::uint32_t path_end = 0;
    std::uint32_t depth = 0;
    std::uint32_t child = 0;
    unsigned char byte = 0;
    bool free() const { return child == 0; }
  };

  node& at(node_id id) { return nodes_[id.index]; }
  const node& at(node_id id) const { return nodes_[id.index]; }

  // Puts the name in; gives the node that it ends at.
  node_id insert(std::string_view name);
  // From a node down the edge to the child that slot holds, whose first
  // known bytes agree with the name's: gives the child where the name goes
  // on past it or ends there, else a node made where the name leaves the
  // edge or ends within it, which slot then holds.
  node_id through_edge(node_id from, std::uint32_t& slot, std::uint32_t known,
                       const char* end, std::uint32_t length);
  node_id add_node(std::uint32_t depth, const char* spelt_end, node_id parent);

  // The edges by their first byte, and by a word.
  std::size_t edge_slot(node_id parent, unsigned char byte) const;
  std::uint64_t edge_hash(node_id parent, unsigned char byte) const {
    return filter_hash(std::uint64_t{parent.index} << 8 | byte, key_);
  }
  std::size_t word_slot(std::uint64_t word) const;
  std::uint64_t word_hash(std::uint64_t word) const {
    return filter_hash(word, key_);
  }
  // The child on the edge whose first byte is the lowered byte; the root
  // for none.
  node_id child(node_id parent, unsigned char byte) const;
  void set_child(node_id parent, unsigned char byte, node_id child);
  // The byte at depth + 1 from the end of the name that spells the node.
  unsigned char byte_before(node_id node, std::uint32_t depth) const;
  // Whether the bytes before end spell the edge down to next from the
  // depth from, within room.
  bool edge_stands(node_id next, std::uint32_t from, const char* end,
                   std::size_t room) const;

  void mark_node(node_id node);

  // What a group of walks fetched from memory ahead of one end's walk: the
  // child that its last word likely leads to (0: none guessed), and the
  // hash of the bytes that the walk looks up at once from there.
  struct fetched_ahead {
    std::uint32_t likely_child = 0;
    std::optional<std::uint64_t> piece_hash;
  };
  // The one walk of an end: the names shorter than a word by their bytes
  // from the root, the others from the child of the end's last word.
  void walk_from_end(const char* end, std::size_t room, fetched_ahead ahead);
  // The walk from a node on, in whichever stage the trie is; piece_hash,
  // where given, is that of the bytes that the node's names span.
  void walk(node_id from, const char* end, std::size_t room,
            std::optional<std::uint64_t> piece_hash);
  // The walk along the path from a node: marks the names on the way, and
  // gives the child off the path where the bytes go on, or the root.
  node_id along_path(node_id from, const char* end, std::size_t room);
  // Whether a walk from the node marks at once the one name, of the one
  // length of all below it, that the bytes of that length spell.
  bool by_hash(const node& n) const {
    return !paths_.empty() && n.shortest == n.longest && !n.name_ends;
  }
  // The child that leaves the path ending at path_end from its node at the
  // depth, by the byte; the root for none.
  node_id leaving(path_place path_end, std::uint32_t depth,
                  unsigned char byte) const;
  std::uint64_t leaving_hash(path_place path_end, std::uint32_t depth,
                             unsigned char byte) const {
    return filter_hash(
        std::uint64_t{path_end.index} << 32 ^ std::uint64_t{depth} << 8 ^ byte,
        key_);
  }
  // Marks the name that the bytes spell, if one is sought, by their hash.
  void mark_by_hash(std::string_view bytes, std::uint64_t hash);
  std::uint32_t hashed_tag(std::uint64_t hash) const {
    return static_cast<std::uint32_t>(hash);
  }
  // Eight bits for each slot, by a hash's top bits, set where a name's
  // hash has them: most lookups of bytes that spell no name end there, on
  // a branch that is seldom taken, where a probe of the slots ends at
  // random.
  std::size_t hashed_bit(std::uint64_t hash) const {
    return static_cast<std::size_t>(
        (hash >> 32) * std::uint64_t{8 * hashed_.size()} >> 32);
  }
  const std::uint64_t& hashed_bits_for(std::uint64_t hash) const {
    return hashed_bits_[hashed_bit(hash) / 64];
  }
  // The paths and the names' hashes, once the walks have gone deep.
  void lay_out();

  hash_key key_;                  // of the edges' hash
  std::vector<node> nodes_;       // the root first
  std::vector<node_id> node_of_;  // by the names' positions
  // The edges by their first byte, grown as they come, and the words,
  // sized for every name at once.
  open_table<edge> edges_;
  std::size_t edge_count_ = 0;
  std::size_t most_edges_ = 0;  // one for each node but the root, at most
  open_table<word_edge> words_;
  hang hang_;
  bool any_short_ = false;  // some name hangs by its bytes
  std::size_t steps_ = 0;   // the walks' steps along edges so far
  std::size_t looks_ = 0;
  std::size_t layouts_ = 0;
  heavy_paths paths_;
  piece_hash hash_;
  open_table<hashed_name> hashed_;
  std::vector<std::uint64_t> hashed_bits_;
  open_table<leaving_edge> leaving_;
};

}  // namespace trimwell
