#include "common/reversed_trie.h"

#include <algorithm>
#include <bit>

#include "common/names.h"

namespace trimwell {

namespace {

constexpr node_id root{0};

// How many bytes before the two ends agree, ASCII letter case aside, up to
// most: sixteen at a time, as a crafted walk compares long runs of them,
// and then eight.
std::size_t agree_leftward(const char* a, const char* b, std::size_t most) {
  std::size_t agree = 0;
  for (; agree + 16 <= most; agree += 16) {
    const bytes16 left = load_bytes16(a - agree - 16);
    const bytes16 right = load_bytes16(b - agree - 16);
    // Bytes alike as they stand need no lowering: a long run that agrees
    // mostly does.
    const std::array<std::uint64_t, 2> as_they_stand = halves_of(left != right);
    if ((as_they_stand[0] | as_they_stand[1]) == 0) continue;
    const bytes16 differ =
        lower_ascii_bytes16(left) != lower_ascii_bytes16(right);
    const std::array<std::uint64_t, 2> halves = halves_of(differ);
    // The block's last byte in memory is the top one of its upper half.
    if (halves[1] != 0)
      return agree + static_cast<std::size_t>(std::countl_zero(halves[1])) / 8;
    if (halves[0] != 0)
      return agree + 8 +
             static_cast<std::size_t>(std::countl_zero(halves[0])) / 8;
  }
  for (; agree + 8 <= most; agree += 8) {
    const std::uint64_t differ = lower_ascii_word(load_word(a - agree - 8)) ^
                                 lower_ascii_word(load_word(b - agree - 8));
    // The word's last byte in memory is its top one.
    if (differ != 0)
      return agree + static_cast<std::size_t>(std::countl_zero(differ)) / 8;
  }
  while (agree < most && lower_ascii(a[-1 - std::ptrdiff_t(agree)]) ==
                             lower_ascii(b[-1 - std::ptrdiff_t(agree)]))
    ++agree;
  return agree;
}

}  // namespace

reversed_trie::reversed_trie(name_source names, const hash_key& key,
                             hang names_hang)
    : key_(key), hang_(names_hang) {
  // A node for each name and one where each leaves another, at most.
  nodes_.reserve(2 * names.size() + 1);
  most_edges_ = 2 * names.size();
  add_node(0, nullptr, root);
  // Room for every name to hang by its word: most names are that long.
  words_ = open_table<word_edge>(names.size());
  node_of_.reserve(names.size());
  // The slot of a name a few ahead is fetched meanwhile: most names take
  // a free one, at random in a table larger than a cache.
  constexpr std::size_t ahead = 8;
  for (std::size_t position = 0; position < names.size(); ++position) {
    if (position + ahead < names.size()) {
      const std::string_view next = names[position + ahead];
      if (next.size() >= 8)
        __builtin_prefetch(&words_.home_of(word_hash(
            lower_ascii_word(load_word(next.data() + next.size() - 8)))));
    }
    node_of_.push_back(insert(names[position]));
  }
}

node_id reversed_trie::insert(std::string_view name) {
  const char* const end = name.data() + name.size();
  const auto length = static_cast<std::uint32_t>(name.size());
  node_id now = root;
  if (length >= 8 && hang_ == hang::by_last_word) {
    const std::uint64_t word = lower_ascii_word(load_word(end - 8));
    word_edge& slot = words_[word_slot(word)];
    if (slot.child == 0)
      slot = {.tag = static_cast<std::uint32_t>(word_hash(word)),
              .child = add_node(length, end, root).index};
    now = through_edge(root, slot.child, 8, end, length);
  } else {
    any_short_ = true;
  }
  while (at(now).depth < length) {
    const unsigned char byte =
        lower_ascii(end[-1 - std::ptrdiff_t(at(now).depth)]);
    const std::size_t slot = edge_slot(now, byte);
    if (edges_[slot].child == 0) {
      const node_id leaf = add_node(length, end, now);
      set_child(now, byte, leaf);
      now = leaf;
      break;
    }
    now = through_edge(now, edges_[slot].child, at(now).depth + 1, end, length);
  }
  node& ends = at(now);
  if (!ends.name_ends) {
    ends.name_ends = true;
    for (node_id up = now;; up = {at(up).parent}) {
      node& n = at(up);
      ++n.unmarked;
      n.shortest = std::min(n.shortest, length);
      n.longest = std::max(n.longest, length);
      if (up == root) break;
    }
  }
  return now;
}

node_id reversed_trie::through_edge(node_id from, std::uint32_t& slot,
                                    std::uint32_t known, const char* end,
                                    std::uint32_t length) {
  const node_id next{slot};
  const node& there = at(next);
  const auto agree = static_cast<std::uint32_t>(
      known + agree_leftward(end - known, there.spelt_end - known,
                             std::min(there.depth, length) - known));
  if (agree == there.depth) return next;
  // The name leaves the edge, or ends, within it: a node there, which
  // takes over what lies below.
  const node_id middle = add_node(agree, there.spelt_end, from);
  slot = middle.index;
  node& made = at(middle);
  const node& below = at(next);
  made.unmarked = below.unmarked;
  made.shortest = below.shortest;
  made.longest = below.longest;
  set_child(middle, byte_before(next, agree), next);
  at(next).parent = middle.index;
  return middle;
}

node_id reversed_trie::add_node(std::uint32_t depth, const char* spelt_end,
                                node_id parent) {
  nodes_.push_back(
      {.spelt_end = spelt_end, .depth = depth, .parent = parent.index});
  return {static_cast<std::uint32_t>(nodes_.size() - 1)};
}

unsigned char reversed_trie::byte_before(node_id node,
                                         std::uint32_t depth) const {
  return lower_ascii(at(node).spelt_end[-1 - std::ptrdiff_t(depth)]);
}

std::size_t reversed_trie::edge_slot(node_id parent, unsigned char byte) const {
  return edges_.find(edge_hash(parent, byte), [&](const edge& e) {
    return e.parent == parent.index && e.byte == byte;
  });
}

std::size_t reversed_trie::word_slot(std::uint64_t word) const {
  const std::uint64_t hash = word_hash(word);
  return words_.find(hash, [&](const word_edge& e) {
    return e.tag == static_cast<std::uint32_t>(hash) &&
           lower_ascii_word(load_word(nodes_[e.child].spelt_end - 8)) == word;
  });
}

node_id reversed_trie::child(node_id parent, unsigned char byte) const {
  return {edges_[edge_slot(parent, byte)].child};
}

void reversed_trie::set_child(node_id parent, unsigned char byte,
                              node_id child) {
  edge& slot = edges_[edge_slot(parent, byte)];
  if (slot.child == 0) {
    // Half of the slots taken at most: past that, twice the slots, but
    // never more than the most edges the names can make need, so that a
    // count just past a step does not double the table.
    if (2 * (edge_count_ + 1) > edges_.size()) {
      open_table<edge> held = std::move(edges_);
      edges_ = open_table<edge>(std::max(
          edge_count_ + 1, std::min(2 * (edge_count_ + 1), most_edges_)));
      for (std::size_t at = 0; at < held.size(); ++at)
        if (!held[at].free())
          edges_.add(edge_hash({held[at].parent}, held[at].byte), held[at]);
      return set_child(parent, byte, child);
    }
    ++edge_count_;
  }
  edges_[edge_slot(parent, byte)] = {
      .parent = parent.index, .child = child.index, .byte = byte};
}

bool reversed_trie::edge_stands(node_id next, std::uint32_t from,
                                const char* end, std::size_t room) const {
  // The rest of the edge's bytes, as they stand in the name.
  const std::uint32_t next_depth = at(next).depth;
  if (next_depth > room) return false;
  const std::size_t span = next_depth - from - 1;
  return equal_lowered(std::string_view(end - next_depth, span),
                       std::string_view(at(next).spelt_end - next_depth, span));
}

bool reversed_trie::step_through(cursor& where, std::string_view bytes) const {
  node_id node = where.node;
  std::uint32_t depth = where.depth;
  for (std::size_t left = bytes.size(); left-- > 0;) {
    const unsigned char lowered = lower_ascii(bytes[left]);
    if (depth == at(node).depth) {
      node = child(node, lowered);
      if (node == root) return false;
    } else if (byte_before(node, depth) != lowered) {
      return false;
    }
    ++depth;
    if (at(node).unmarked == 0) return false;
  }
  where = {node, depth};
  return true;
}

void reversed_trie::mark_node(node_id node) {
  if (at(node).marked) return;
  at(node).marked = true;
  for (node_id up = node;; up = {at(up).parent}) {
    --at(up).unmarked;
    if (up == root) break;
  }
}

void reversed_trie::mark_names_ending_at(const char* end, std::size_t room) {
  walk_from_end(end, room, {});
}

void reversed_trie::walk_from_end(const char* end, std::size_t room,
                                  fetched_ahead ahead) {
  if (at(root).unmarked == 0) return;
  // The names shorter than 8 bytes hang from the root by their bytes, the
  // others by their last 8 at once.
  if (any_short_) walk(root, end, std::min<std::size_t>(room, 7), {});
  if (room < 8) return;
  const std::uint64_t word = lower_ascii_word(load_word(end - 8));
  node_id next{ahead.likely_child};
  // The guess made good: the child's word is the end's. Else the word's
  // slot is looked for whole, and the hash fetched for that child is no
  // one's.
  if (next == root ||
      lower_ascii_word(load_word(at(next).spelt_end - 8)) != word) {
    next = {words_[word_slot(word)].child};
    ahead.piece_hash.reset();
  }
  if (next == root || !edge_stands(next, 7, end, room)) return;
  walk(next, end, room, ahead.piece_hash);
}

void reversed_trie::mark_names_ending_at_each(std::span<const ending> endings) {
  // A group at a time, each step for the whole group before the next: the
  // slots of the ends' last 8 bytes, then the nodes they lead to, then the
  // bytes that spell those nodes, and where the names below have one
  // length, the slots of their hashes. The group's waits for memory
  // overlap, however few ends a file has; each end is then walked as one
  // alone is.
  constexpr std::size_t group = 32;
  // A guess at the child, from the first slot whose tag agrees with the
  // word's hash: only what to fetch hangs on it, until the walk compares
  // its word.
  const auto likely_child = [&](std::uint64_t word_hash) {
    return words_[words_.find(word_hash,
                              [&](const word_edge& e) {
                                return e.tag ==
                                       static_cast<std::uint32_t>(word_hash);
                              })]
        .child;
  };
  std::uint64_t word_hashes[group] = {};
  fetched_ahead ahead[group] = {};
  for (std::size_t first = 0; first < endings.size(); first += group) {
    if (at(root).unmarked == 0) return;
    const std::span<const ending> ends =
        endings.subspan(first, std::min(group, endings.size() - first));
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].room < 8) continue;
      word_hashes[i] = word_hash(lower_ascii_word(load_word(ends[i].end - 8)));
      __builtin_prefetch(&words_.home_of(word_hashes[i]));
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      ahead[i] = {
          .likely_child = ends[i].room >= 8 ? likely_child(word_hashes[i]) : 0,
          .piece_hash = std::nullopt};
      if (ahead[i].likely_child != 0)
        __builtin_prefetch(&nodes_[ahead[i].likely_child]);
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ahead[i].likely_child == 0) continue;
      const node& n = nodes_[ahead[i].likely_child];
      __builtin_prefetch(n.spelt_end - 8);
      __builtin_prefetch(n.spelt_end - n.depth);
      // The hash of the bytes that a walk from there looks up at once.
      if (by_hash(n) && n.longest <= ends[i].room) {
        ahead[i].piece_hash =
            hash_(std::string_view(ends[i].end - n.longest, n.longest));
        __builtin_prefetch(&hashed_bits_for(*ahead[i].piece_hash));
      }
    }
    for (std::size_t i = 0; i < ends.size(); ++i)
      walk_from_end(ends[i].end, ends[i].room, ahead[i]);
  }
}

void reversed_trie::walk(node_id now, const char* end, std::size_t room,
                         std::optional<std::uint64_t> piece_hash) {
  // The first step, along an edge, as many walks end within it, costs
  // less than a walk along a path; one that goes on goes on along the
  // paths, once they are laid out.
  for (bool first = true;; first = false) {
    const node& n = at(now);
    if (n.unmarked == 0 || n.shortest > room) return;
    if (!paths_.empty()) {
      // Every name below of one length, and more than one: the bytes of
      // that length tell at once which, if any. A hash fetched ahead is
      // the first node's.
      if (by_hash(n)) {
        if (n.longest > room) return;
        const std::string_view bytes(end - n.longest, n.longest);
        return mark_by_hash(bytes,
                            first && piece_hash ? *piece_hash : hash_(bytes));
      }
      // Paths only below the root: its children by a word and by a byte
      // may begin alike, and its walks are short.
      if (!first && now != root) {
        now = along_path(now, end, room);
        if (now == root) return;
        continue;
      }
    }
    if (n.name_ends) mark_node(now);
    const std::uint32_t depth = n.depth;
    if (depth >= room) return;
    ++looks_;
    const node_id next =
        child(now, lower_ascii(end[-1 - std::ptrdiff_t(depth)]));
    if (next == root || !edge_stands(next, depth, end, room)) return;
    // Laid out once the walks' steps, all told, have cost about what the
    // layout does, a quarter of a step's cost for each node: most clients'
    // walks never take as many.
    if (paths_.empty() && ++steps_ > nodes_.size() / 4) lay_out();
    now = next;
  }
}

node_id reversed_trie::along_path(node_id from, const char* end,
                                  std::size_t room) {
  // Down the heavy path from here, as far as the bytes agree with the
  // name that spells its deepest node.
  const std::uint32_t depth = at(from).depth;
  const path_place first = paths_.place_of(from);
  const path_place path_end = paths_.end_of_path(from);
  const node& deepest = at(paths_.node_at({path_end.index - 1}));
  const std::size_t most = std::min<std::size_t>(deepest.depth, room);
  const std::size_t reach =
      depth +
      agree_leftward(end - depth, deepest.spelt_end - depth, most - depth);
  // Every name on the way ends there: where the bytes leave the path at
  // once, this node's alone.
  const auto open = [&](node_id node) {
    return at(node).name_ends && !at(node).marked;
  };
  if (reach == depth) {
    if (open(from)) mark_node(from);
  } else {
    for (path_place place = paths_.next_open(first, path_end, open);
         place < path_end && at(paths_.node_at(place)).depth <= reach;
         place = paths_.next_open({place.index + 1}, path_end, open))
      mark_node(paths_.node_at(place));
  }
  // Bytes that agree to the room's end leave nothing to walk on.
  if (reach >= room) return root;
  // Off the path, by the byte that left it, from the path's node at that
  // depth: none where the byte leaves within an edge, whose bytes are
  // those of every name below it.
  ++looks_;
  const node_id next = leaving(path_end, static_cast<std::uint32_t>(reach),
                               lower_ascii(end[-1 - std::ptrdiff_t(reach)]));
  if (next == root ||
      !edge_stands(next, static_cast<std::uint32_t>(reach), end, room))
    return root;
  return next;
}

node_id reversed_trie::leaving(path_place path_end, std::uint32_t depth,
                               unsigned char byte) const {
  return {leaving_[leaving_.find(leaving_hash(path_end, depth, byte),
                                 [&](const leaving_edge& e) {
                                   return e.path_end == path_end.index &&
                                          e.depth == depth && e.byte == byte;
                                 })]
              .child};
}

void reversed_trie::mark_by_hash(std::string_view bytes, std::uint64_t hash) {
  const std::size_t bit = hashed_bit(hash);
  if ((hashed_bits_[bit / 64] >> (bit % 64) & 1) == 0) return;
  const std::uint32_t tag = hashed_tag(hash);
  const hashed_name& found =
      hashed_[hashed_.find(hash, [&](const hashed_name& h) {
        const node& n = nodes_[h.node];
        return h.tag == tag &&
               equal_lowered(bytes,
                             std::string_view(n.spelt_end - n.depth, n.depth));
      })];
  if (!found.free()) mark_node({found.node});
}

void reversed_trie::lay_out() {
  ++layouts_;
  paths_ = heavy_paths(
      nodes_.size(), [&](std::uint32_t n) { return nodes_[n].parent; },
      [&](std::uint32_t n) { return nodes_[n].depth; });
  std::size_t names = 0;
  for (const node& n : nodes_) names += n.name_ends;
  hash_ = piece_hash(key_, at(root).longest);
  hashed_ = open_table<hashed_name>(names);
  hashed_bits_.assign(hashed_.size() * 8 / 64, 0);
  // Each child that tops a path of its own, but the root's, which no walk
  // along a path leaves from.
  std::size_t tops = 0;
  for (std::uint32_t n = 1; n < nodes_.size(); ++n)
    tops += nodes_[n].parent != 0 &&
            paths_.end_of_path({n}) != paths_.end_of_path({nodes_[n].parent});
  leaving_ = open_table<leaving_edge>(tops);
  for (std::uint32_t n = 1; n < nodes_.size(); ++n) {
    const node_id up{nodes_[n].parent};
    if (up == root || paths_.end_of_path({n}) == paths_.end_of_path(up))
      continue;
    const leaving_edge e = {.path_end = paths_.end_of_path(up).index,
                            .depth = at(up).depth,
                            .child = n,
                            .byte = byte_before({n}, at(up).depth)};
    leaving_.add(leaving_hash({e.path_end}, e.depth, e.byte), e);
  }
  for (std::uint32_t n = 1; n < nodes_.size(); ++n) {
    const node& name = nodes_[n];
    if (!name.name_ends) continue;
    const std::uint64_t hash =
        hash_(std::string_view(name.spelt_end - name.depth, name.depth));
    hashed_.add(hash, {.tag = hashed_tag(hash), .node = n});
    hashed_bits_[hashed_bit(hash) / 64] |= std::uint64_t{1}
                                           << (hashed_bit(hash) % 64);
  }
}

}  // namespace trimwell
