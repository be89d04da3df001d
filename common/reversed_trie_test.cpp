#include "common/reversed_trie.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/names.h"
#include "testing/fixture.h"

namespace trimwell {
namespace {

using strings = std::vector<std::string>;

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(lower_ascii(c));
  return result;
}

// The walks from every end of the text, a group at a time as the search
// makes them: an end after each byte that the text marks with '|', with
// the room back to the mark before.
struct walks {
  std::string text;  // with 8 bytes in front, which no room reaches
  std::vector<reversed_trie::ending> ends;
};

walks walks_of(std::string_view marked) {
  walks made{std::string(8, '\0'), {}};
  std::vector<std::size_t> at;
  std::size_t since = 0;
  for (const char c : marked) {
    if (c == '|') {
      at.push_back(made.text.size());
      since = 0;
      continue;
    }
    made.text += c;
    ++since;
  }
  std::size_t begin = 8;
  for (const std::size_t end : at) {
    made.ends.push_back({made.text.data() + end, end - begin});
    begin = end;
  }
  return made;
}

// Which names a plain search finds: each name against each end's room.
strings found_plainly(const strings& names, const walks& w) {
  strings found;
  for (const std::string& name : names)
    for (const reversed_trie::ending& e : w.ends)
      if (name.size() <= e.room &&
          lowered(std::string_view(e.end - name.size(), name.size())) ==
              lowered(name)) {
        found.push_back(name);
        break;
      }
  return found;
}

// What the trie finds, walking a group at a time; the same walk by walk
// must find as much.
strings found_by_trie(const strings& names, const walks& w, const hash_key& key,
                      bool* laid_out = nullptr) {
  std::vector<std::string_view> views(names.begin(), names.end());
  const name_list list = make_name_list(views);
  strings found[2];
  for (const bool grouped : {true, false}) {
    reversed_trie trie(list, key);
    if (grouped) {
      trie.mark_names_ending_at_each(w.ends);
      if (laid_out) *laid_out = trie.laid_out();
    } else {
      for (const reversed_trie::ending& e : w.ends)
        trie.mark_names_ending_at(e.end, e.room);
    }
    for (std::size_t at = 0; at < names.size(); ++at)
      if (trie.marked(at)) found[grouped].push_back(names[at]);
  }
  EXPECT_EQ(found[false], found[true]) << "walk by walk";
  return found[true];
}

std::string repeated(std::string_view text, int times) {
  std::string result;
  while (times-- > 0) result += text;
  return result;
}

TEST(ReversedTrie, FindsWhatAPlainSearchFinds) {
  const struct {
    const char* what;
    strings names;
    std::string text;
    strings found;
  } cases[] = {
      {"a name and the end of another",
       {"10110005", "0005", "5", "6"},
       "x10110005|",
       {"10110005", "0005", "5"}},
      {"letter case on either side",
       {"Fx01", "fX02"},
       "FX01|fx02|",
       {"Fx01", "fX02"}},
      {"no further than the room", {"abc", "bc"}, "a|bc|", {"bc"}},
      {"long names by their last 8 bytes",
       {"a_long_name", "b_long_name", "long_name"},
       "xb_LONG_NAME|",
       {"b_long_name", "long_name"}},
      {"a name longer than any room", {"toolong"}, "too|long|", {}},
      {"the empty name", {"", "x"}, "|", {""}},
      {"names alike but in letter case, marked together",
       {"Glow", "glow", "GLOW"},
       "gLoW|",
       {"Glow", "glow", "GLOW"}},
      {"a walk that goes on along a path, A and Z in other letter case",
       {"AZURE_ZONE_ALPHAc_fire_01", "AZURE_ZONE_ALPHAcc_fire_01",
        "AZURE_ZONE_ALPHAccc_fire_01", "AZURE_ZONE_ALPHAcccc_fire_01",
        "AZURE_ZONE_ALPHAccccc_fire_01", "AZURE_ZONE_ALPHAcccccc_fire_01"},
       "azure_zone_alphacccccc_FIRE_01|",
       {"AZURE_ZONE_ALPHAcccccc_fire_01"}},
      {"a name looked up by its hash in the group whose walk laid it out",
       {"11234567a", "a", "a1234567a", ".a"},
       ".a|11234567a|",
       {"11234567a", "a", ".a"}},
      {"a name of 8 bytes that fills its room",
       {"abcdefgh"},
       "abcdefgh|",
       {"abcdefgh"}},
      {"a name that differs in the first byte past its last 8",
       {"qxabcdefgh"},
       "qyabcdefgh|",
       {}},
      {"a path whose 16 bytes differ in every byte from the walk's",
       {std::string(16, 'a') + "_common_",
        std::string("x").append(16, 'a') + "_common_",
        std::string(16, 'b') + "_common_", std::string(10, 'c') + "_common_"},
       repeated(std::string(16, 'b') + "_common_|", 8),
       {std::string(16, 'b') + "_common_"}},
      {"a name with 19 names one byte longer, the first one listed",
       {"aura03_big",  "aaura03_big", "baura03_big", "caura03_big",
        "daura03_big", "eaura03_big", "faura03_big", "gaura03_big",
        "haura03_big", "iaura03_big", "jaura03_big", "kaura03_big",
        "laura03_big", "maura03_big", "naura03_big", "oaura03_big",
        "paura03_big", "qaura03_big", "raura03_big", "saura03_big"},
       repeated("aaura03_big|caura03_big|eaura03_big|gaura03_big|"
                "iaura03_big|kaura03_big|maura03_big|oaura03_big|"
                "qaura03_big|saura03_big|",
                4),
       {"aura03_big", "aaura03_big", "caura03_big", "eaura03_big",
        "gaura03_big", "iaura03_big", "kaura03_big", "maura03_big",
        "oaura03_big", "qaura03_big", "saura03_big"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const walks w = walks_of(c.text);
    ASSERT_EQ(found_plainly(c.names, w), c.found);
    EXPECT_EQ(found_by_trie(c.names, w, {}), c.found);
  }
}

// Names from a small alphabet, random or shaped as crafted ones are, and
// text that spells them and their ends: in every round the trie finds
// what the plain search does, before its layout and after it.
TEST(ReversedTrie, AgreesWithAPlainSearchOnRandomAndCraftedNames) {
  std::mt19937 random(11);
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  const auto letters = [&](std::size_t count, std::string_view alphabet) {
    std::string text;
    for (std::size_t at = 0; at < count; ++at)
      text += alphabet[pick(alphabet.size())];
    return text;
  };
  bool both_stages[2] = {false, false};
  for (int round = 0; round < 400; ++round) {
    strings names;
    const std::string word = letters(8, "ab");
    switch (round % 4) {
      case 0:  // random, short and long
        for (int i = 0; i < 40; ++i) names.push_back(letters(pick(20), "abAB"));
        break;
      case 1:  // every string of some length before one word
        for (int i = 0; i < 64; ++i) {
          std::string name;
          for (int bit = 0; bit < 6; ++bit) name += "ab"[i >> bit & 1];
          names.push_back(name.substr(pick(3)) + word);
        }
        break;
      case 2:  // ends of one string, some changed in a byte
        for (int i = 0; i < 40; ++i) {
          std::string name = (word + word + word + word).substr(pick(32));
          if (pick(3) == 0 && !name.empty()) name[pick(name.size())] = 'c';
          names.push_back("x" + name);
        }
        break;
      case 3:  // runs of one letter, and one more before them
        for (int i = 0; i < 40; ++i)
          names.push_back(std::string(pick(2), 'b') +
                          std::string(pick(30), 'a'));
        break;
    }
    // Many ends, so that the walks go deep enough for the layout in most
    // rounds; every fourth round has few.
    std::string text;
    const int ends = round % 8 < 2 ? 3 : 400;
    for (int i = 0; i < ends; ++i) {
      // Bytes, then a name or its end, or bytes alone, and now and then a
      // byte more before the end.
      text += letters(pick(4), "abAB");
      if (pick(2)) {
        const std::string& name = names[pick(names.size())];
        text += name.substr(std::min(pick(3), name.size()));
      } else {
        text += letters(pick(12), "ab");
      }
      if (pick(4) == 0) text += letters(1, "abAB");
      text += "|";
    }
    const walks w = walks_of(text);
    const hash_key key{std::uniform_int_distribution<std::uint64_t>()(random),
                       std::uniform_int_distribution<std::uint64_t>()(random)};
    bool laid_out = false;
    ASSERT_EQ(found_by_trie(names, w, key, &laid_out), found_plainly(names, w))
        << "round " << round;
    both_stages[laid_out] = true;
  }
  EXPECT_TRUE(both_stages[false]);
  EXPECT_TRUE(both_stages[true]);
}

TEST(ReversedTrie, SmallTriesUnderManyKeys) {
  // Few names in small tables, half full, where a probe that skipped
  // slots would miss the free one under some keys: under a key each,
  // every walk ends, and finds its name.
  const strings names = {"a",        "b",        "ab",       "ba",
                         "abc",      "bca",      "cab",      "zz",
                         "abc_long", "abd_long", "abe_long", "abf_long",
                         "bbc_long", "cbc_long", "dbc_long", "x_abc_long"};
  const walks w = walks_of("a|ab|zz|x_ABC_LONG|q|cab|abf_long|");
  const strings found = {"a",  "b",        "ab",       "cab",
                         "zz", "abc_long", "abf_long", "x_abc_long"};
  std::mt19937_64 random(3);
  for (int round = 0; round < 1000; ++round) {
    const hash_key key{random(), random()};
    ASSERT_EQ(found_by_trie(names, w, key), found) << "round " << round;
  }
}

// The stages as the walks go: a few shallow walks leave the trie as it
// was built; walks that go deep lay it out, and from then on a walk down
// one long run of the names' bytes takes a few looks, not one for each
// place where a name leaves it.
TEST(ReversedTrie, AWalkWhoseGuessedWordIsAnothersHashesItsOwnBytes) {
  // Under this key a word's hash is the word with its high half xored into
  // its low one: "aaaaaaaa" and "baaabaaa" share the low half, which the
  // words' slots tag them by, and their home slot. A group of walks fetches
  // ahead for the first one's child, whose names have 10 bytes; the walk
  // of the second one's finds out, and must not look its names of 11
  // bytes up by the hash of 10.
  const hash_key key{.k0 = 0, .k1 = 1};
  const strings names = {"pqaaaaaaaa", "rsaaaaaaaa", "xyzbaaabaaa",
                         "uvwbaaabaaa"};
  std::vector<std::string_view> views(names.begin(), names.end());
  const name_list list = make_name_list(views);
  reversed_trie trie(list, key);
  // Deep enough walks for the layout, whose one length below is hashed.
  const walks deep = walks_of("pqaaaaaaaa|pqaaaaaaaa|pqaaaaaaaa|");
  trie.mark_names_ending_at_each(deep.ends);
  ASSERT_TRUE(trie.laid_out());
  const walks guessed = walks_of("uvwbaaabaaa|");
  trie.mark_names_ending_at_each(guessed.ends);
  EXPECT_TRUE(trie.marked(3));
  EXPECT_FALSE(trie.marked(2));
}

TEST(ReversedTrie, DeepWalksLayTheTrieOutAndThenCostAFewLooks) {
  strings names;
  for (std::size_t length = 7; length <= 250; ++length) {
    std::string name(length + 1, 'a');
    name[0] = 'b';
    names.push_back(name);
  }
  std::vector<std::string_view> views(names.begin(), names.end());
  const name_list list = make_name_list(views);
  std::string text;
  for (int i = 0; i < 400; ++i) text.append(250, 'a').push_back('|');
  const walks many = walks_of(text);
  const std::span<const reversed_trie::ending> ends(many.ends);
  reversed_trie trie(list, {});
  const walks shallow = walks_of("xyz|aab|xa|");
  trie.mark_names_ending_at_each(shallow.ends);
  EXPECT_FALSE(trie.laid_out());
  trie.mark_names_ending_at_each(ends.first(200));
  ASSERT_TRUE(trie.laid_out());
  const std::size_t before = trie.looks();
  trie.mark_names_ending_at_each(ends.subspan(200));
  // A step along an edge, then the paths: a look off a path each time
  // half of the names below are left behind, at most.
  EXPECT_LE(trie.looks() - before, 200u * (1 + 9));
  for (std::size_t at = 0; at < names.size(); ++at)
    EXPECT_FALSE(trie.marked(at)) << names[at];
}

// What the walks cost on the inputs crafted against them, once the trie
// is laid out: a look off a path at most once for each halving of the
// names below, and where the names below have one length, none, as their
// hash tells at once. Every ".lgo" of the case's bytes is an end, its room
// back to the one before, as the search gives them.
TEST(ReversedTrie, CraftedWalksCostWhatTheBoundSays) {
  using testbed::search_shape;
  const struct {
    search_shape shape;
    std::size_t k;
    std::size_t looks_a_walk;  // at most, once laid out
  } cases[] = {
      {search_shape::binary, 12, 1},
      {search_shape::long_edges, 10, 1},
      {search_shape::one_long_run, 0, 2 + 8},
      {search_shape::shared_ending, 0, 2 + 8},
      {search_shape::ends_of_one, 0, 2 + 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testbed::search_shape_names[static_cast<int>(c.shape)]);
    const testbed::search_case made =
        testbed::make_search_case(c.shape, true, c.k, 1 << 20);
    std::vector<std::string_view> views(made.names.begin(), made.names.end());
    const name_list list = make_name_list(views);
    const std::string text = std::string(8, '\0') + made.bytes;
    std::vector<reversed_trie::ending> ends;
    std::size_t begin = 8;
    for (std::size_t dot = text.find(".lgo", 8); dot != std::string::npos;
         dot = text.find(".lgo", dot + 1)) {
      ends.push_back({text.data() + dot, dot - begin});
      begin = dot + 1;
    }
    reversed_trie trie(list, {});
    const std::span<const reversed_trie::ending> all(ends);
    trie.mark_names_ending_at_each(all.first(ends.size() / 2));
    ASSERT_TRUE(trie.laid_out());
    const std::size_t before = trie.looks();
    trie.mark_names_ending_at_each(all.subspan(ends.size() / 2));
    EXPECT_LE(trie.looks() - before,
              c.looks_a_walk * (ends.size() - ends.size() / 2));
    EXPECT_EQ(trie.layouts(), 1u);
  }
}

// A walk stops where every name below is longer than its room, however
// many of the names the bytes would match on the way: every string of 12
// letters a and b, with 4 or 5 bytes before it that no room reaches.
TEST(ReversedTrie, AWalkStopsWhereEveryNameBelowIsTooLongForTheRoom) {
  strings names;
  for (int bits = 0; bits < 1 << 12; ++bits) {
    std::string name(bits % 2 ? 5 : 4, 'p');
    for (int at = 0; at < 12; ++at) name += "ab"[bits >> at & 1];
    names.push_back(name + "_common_");
  }
  std::vector<std::string_view> views(names.begin(), names.end());
  const name_list list = make_name_list(views);
  std::mt19937 random(5);
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    text += "lgo";
    for (int at = 0; at < 12; ++at) text += "ab"[random() & 1];
    text += "_common_|";
  }
  const walks w = walks_of(text);
  reversed_trie trie(list, {});
  trie.mark_names_ending_at_each(w.ends);
  EXPECT_EQ(trie.looks(), 0u);
  for (std::size_t at = 0; at < names.size(); ++at)
    ASSERT_FALSE(trie.marked(at)) << names[at];
}

}  // namespace
}  // namespace trimwell
