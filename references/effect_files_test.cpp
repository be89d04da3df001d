#include "references/effect_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <functional>
#include <random>
#include <unordered_map>
#include <variant>

#include "client/layout.h"
#include "host/test_host.h"
#include "references/fold_rule.h"
#include "testing/fixture.h"
#include "testing/test_system.h"

namespace trimwell {
namespace {

// Lifetimes the types hold: the search points into its own folds, a view
// of names never outlives a list made for one statement, and a search
// keeps its own fold rather than a view of the caller's.
static_assert(!std::is_copy_constructible_v<model_reference_search> &&
              !std::is_move_constructible_v<model_reference_search>);
static_assert(!std::is_constructible_v<name_source, name_list&&> &&
              std::is_constructible_v<name_source, const name_list&>);
static_assert(
    !std::is_constructible_v<held_letter_case_fold, letter_case_fold> &&
    std::is_constructible_v<held_letter_case_fold, decltype(bytes_only)>);

namespace fs = std::filesystem;
using views = std::vector<std::string_view>;
using strings = std::vector<std::string>;

// The names that the files name, each file given as the pieces in which
// its bytes arrive.
strings named_in(const views& names,
                 const std::vector<std::vector<std::string>>& files,
                 const hash_key& key = {},
                 held_letter_case_fold fold = bytes_only) {
  const name_list list = make_name_list(names);
  model_reference_search search(list, key, std::move(fold));
  for (const auto& pieces : files) {
    for (const std::string& piece : pieces) search.feed(piece);
    search.end_file();
  }
  strings named;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (search.named(i)) named.emplace_back(names[i]);
  return named;
}

TEST(ModelReferenceSearch, FindsANameFollowedByLgoWhateverStandsAround) {
  const struct {
    const char* what;
    views names;
    std::vector<std::vector<std::string>> files;
    strings named;
  } cases[] = {
      {"as the game stores it",
       {"Cyclone", "unused"},
       {{testbed::effect_file({"Cyclone.lgo"})}},
       {"Cyclone"}},
      {"letter case on either side",
       {"Cyclone", "FX01", "mixed"},
       {{"CYCLONE.LGO fx01.Lgo MiXeD.lGo"}},
       {"Cyclone", "FX01", "mixed"}},
      {"only ASCII letters fold",
       {"\xc9t\xe9", "\xe9t\xe9"},
       {{"\xc9t\xe9.lgo"}},
       {"\xc9t\xe9"}},
      {"bytes outside ASCII before whole words",
       {"\xc9t\xe9_long_name", "\xe9t\xe9_long_name", "\x80\xff_whole_word"},
       {{"x\xc9t\xe9_LONG_name.lgo \x80\xff_WHOLE_word.lgo"}},
       {"\xc9t\xe9_long_name", "\x80\xff_whole_word"}},
      {"a name inside a longer one keeps both",
       {"5", "10110005", "0005", "6"},
       {{"10110005.lgo"}},
       {"5", "10110005", "0005"}},
      {"bytes right before and after",
       {"fire", "ice"},
       {{"campfire.lgoXYZ", "\x01ice.lgo\x7f"}},
       {"fire", "ice"}},
      {"spaces in the name",
       {"cylinder normal", "normal"},
       {{"cylinder normal.lgo"}},
       {"cylinder normal", "normal"}},
      {"a name that holds .lgo is kept, wherever it holds it",
       {"x.lgo", "a..lgo", "b.LGO.c", "lgo", "d.lg"},
       {{"nothing"}},
       {"x.lgo", "a..lgo", "b.LGO.c"}},
      {"a name that begins with the lgo of a .lgo before it",
       {"lgofire", "gofire", "fire"},
       {{"x.lgofire.lgo"}},
       {"lgofire", "gofire", "fire"}},
      {"another extension names no model",
       {"fx", "fx.eff"},
       {{"fx.eff fx.lg fx.lgx fx. lgo fxlgo fx.lfo fx.lgn fx.LFO fx.LGN "
         "fx.kgo fx.lho fx.lgp fx,lgo"}},
       {}},
      {"a name and its dot split across pieces",
       {"Cyclone", "glow"},
       {{"..Cyc", "lone", ".l", "go..", "g", "l", "o", "w", ".", "L", "G",
         "O"}},
       {"Cyclone", "glow"}},
      {"no name runs on from one file into the next",
       {"Cyclone", "lone"},
       {{"x Cyc"}, {"lone.lgo"}},
       {"lone"}},
      {"the empty name, from a file named .lgo",
       {"", "fx"},
       {{"only .lgo here"}},
       {""}},
      {"a file without a model", {"fx"}, {{""}, {std::string(1000, '.')}}, {}},
      {"a file that begins with .lgo", {"", "x"}, {{".lgo x"}}, {""}},
      {"a dot right after a dot", {"fx.", "fx"}, {{"fx..lgo"}}, {"fx."}},
      {"a file that ends in .lgo", {"fx"}, {{"a fx.lgo"}}, {"fx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(named_in(c.names, c.files), c.named);
    // Nor does the key.
    EXPECT_EQ(named_in(c.names, c.files, {0xd1b54a32d192ed03, 99}), c.named);
    // Byte by byte, the pieces make no difference.
    std::vector<std::vector<std::string>> bytewise;
    for (const auto& pieces : c.files) {
      bytewise.emplace_back();
      for (const std::string& piece : pieces)
        for (const char byte : piece) bytewise.back().emplace_back(1, byte);
    }
    EXPECT_EQ(named_in(c.names, bytewise), c.named);
  }
}

TEST(ModelReferenceSearch, NamesOutsideAsciiAreFoundAsTheFileSystemFoldsThem) {
  const testbed::latin1_letter_case latin1;
  const views names = {"\xc9t\xe9",  "fx\xe8", "\xe0", "w\xfc\x81",
                       "\xe9t\xe9s", "plain",  "\xf1o"};
  // Across two pieces, beside a dot that ends no name, after bytes that
  // spell nothing, and at the very start of a file; ño is named nowhere.
  const std::vector<std::vector<std::string>> files = {
      {"..\x81\xe9T\xc9", ".lgo FX\xc8.LGO \xc0.lgo W\xdc\x81.lgo plain.lgo"},
      {"\xc9T\xc9S.lgo"}};
  EXPECT_EQ(named_in(names, files, {}, latin1),
            (strings{"\xc9t\xe9", "fx\xe8", "\xe0", "\xe9t\xe9s", "plain"}));
  EXPECT_EQ(named_in(names, files), strings{"plain"});
  // One such name alone, the longest there is, found by its fold alone.
  EXPECT_EQ(named_in({"\xe9t\xe9s"}, {{"x\xc9T\xc9S.lgo"}}, {}, latin1),
            strings{"\xe9t\xe9s"});
}

// A fold of UTF-8 names to ASCII's capitals and one character of two
// bytes, from, to another, to.
struct one_character_fold {
  one_character_fold(std::string_view from, std::string_view to)
      : from(from), to(to) {}
  std::string_view from, to;

  std::optional<std::string_view> operator()(std::string_view bytes) const {
    folded.clear();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes.substr(i, 2) == from) {
        folded += to;
        ++i;
      } else {
        folded += static_cast<char>(
            std::toupper(static_cast<unsigned char>(bytes[i])));
      }
    }
    return folded;
  }
  mutable std::string folded;
};

TEST(ModelReferenceSearch, ANameOutsideAsciiThatFoldsIntoAsciiIsFoundInAscii) {
  // As Windows folds U+0131, dotless i, to I: a file named fix.lgo is
  // opened by f\xc4\xb1x.lgo, and so is f\xc4\xb1x.lgo by fix.lgo.
  const one_character_fold fold{"\xc4\xb1", "I"};
  const views names = {"f\xc4\xb1x", "\xc4\xb1\xc4\xb1ii"};
  const name_list list = make_name_list(names);
  model_reference_search search(
      list, {}, fold,
      code_page{.shape = code_page::kind::utf8, .lead_bytes = {}});
  // Plain ASCII; and a name of more bytes than its fold has.
  search.feed("FIX.lgo \xc4\xb1i\xc4\xb1i.lgo");
  search.end_file();
  EXPECT_TRUE(search.named(0));
  EXPECT_TRUE(search.named(1));
  // One whose fold holds ".lgo" is kept, named or not: no walk reaches
  // back past a ".lgo".
  const one_character_fold to_o{"\xc5\x8f", "O"};
  const views dotted = {"fx.lg\xc5\x8f", "fx.lg\xc5\x8e"};
  const name_list dotted_list = make_name_list(dotted);
  const model_reference_search none(
      dotted_list, {}, to_o,
      code_page{.shape = code_page::kind::utf8, .lead_bytes = {}});
  EXPECT_TRUE(none.named(0));
  EXPECT_FALSE(none.named(1));
}

// A code page for tests, folded as the Windows host folds: the bytes taken
// apart into characters as the code page takes them, each character then
// folded by itself, the lower case letters of one range of characters to
// their upper case ones, ASCII to its capitals. Each character folds to 3
// bytes of its own, 'U' and its two bytes, so that no two readings of the
// bytes fold alike.
struct test_code_page {
  code_page page;
  // Characters from lower_first on, for count, fold to those from
  // upper_first: both ranges of one lead byte, or of none.
  std::string lower_first, upper_first;
  int count = 0;

  std::optional<std::string_view> operator()(std::string_view bytes) const {
    folded.clear();
    while (!bytes.empty()) {
      const std::size_t length = character_length(page, bytes);
      std::string c(bytes.substr(0, length));
      // One byte that spells nothing.
      if (c == "\xff") return std::nullopt;
      bytes.remove_prefix(length);
      if (c.size() == lower_first.size() &&
          c.substr(0, c.size() - 1) ==
              lower_first.substr(0, lower_first.size() - 1)) {
        const int offset = static_cast<unsigned char>(c.back()) -
                           static_cast<unsigned char>(lower_first.back());
        if (offset >= 0 && offset < count)
          c.back() = static_cast<char>(upper_first.back() + offset);
      }
      if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') c[0] ^= 0x20;
      folded += 'U';
      folded += c;
      if (c.size() == 1) folded += '\0';
    }
    return folded;
  }
  mutable std::string folded;
};

code_page double_byte(std::initializer_list<std::pair<int, int>> leads) {
  code_page page{.shape = code_page::kind::double_byte, .lead_bytes = {}};
  for (const auto& [first, last] : leads)
    for (int byte = first; byte <= last; ++byte) page.lead_bytes[byte] = true;
  return page;
}

strings named_in_code_page(const views& names, const std::string& bytes,
                           const test_code_page& page) {
  const name_list list = make_name_list(names);
  model_reference_search search(list, {}, page, page.page);
  search.feed(bytes);
  search.end_file();
  strings named;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (search.named(i)) named.emplace_back(names[i]);
  return named;
}

TEST(ModelReferenceSearch, ANameOutsideAsciiIsFoundWhereverItsBytesBegin) {
  // The Cyrillic letters of three double-byte code pages: zhe lower case
  // and upper case, and in 932 trail bytes in ASCII's range, 'x' and 'H'.
  const struct {
    const char* what;
    test_code_page page;
    std::string zhe, upper_zhe, other;  // another character of the page
  } pages[] = {
      {"936",
       {double_byte({{0x81, 0xfe}}), "\xa7\xd1", "\xa7\xa1", 33, {}},
       "\xa7\xd8",
       "\xa7\xa8",
       "\xd6\xd0"},
      {"932",
       {double_byte({{0x81, 0x9f}, {0xe0, 0xfc}}),
        "\x84\x70",
        "\x84\x40",
        33,
        {}},
       "\x84\x78",
       "\x84\x48",
       "\x92\x86"},
      {"949",
       {double_byte({{0x81, 0xfe}}), "\xac\xd1", "\xac\xa1", 33, {}},
       "\xac\xd8",
       "\xac\xa8",
       "\xc1\xdf"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.what);
    // The model in upper case, a long one of four characters and more, and
    // one in the lower case of the file.
    const std::string zhe = p.zhe, big = p.upper_zhe;
    const std::string long_big = big + big + big + big + "_01";
    const std::string lower = zhe + "x";
    // And one that ends in a lead byte: no call can open it by bytes
    // that put a dot after that byte.
    const std::string led = big + "\x90";
    const views names = {big, long_big, lower, "fx01", led};
    const struct {
      const char* what;
      std::string bytes;
      strings named;
    } cases[] = {
        {"after a float whose last byte leads",
         std::string("PAR1\x02\0\0\0\0\0\x80\xbf", 12) + zhe + ".lgo\0\0",
         {big}},
        {"after a colour whose alpha leads",
         std::string("\x10\x20\x30\x90", 4) + zhe + ".lgo",
         {big}},
        {"after a length whose last byte leads",
         std::string("\x01\0\0\x81", 4) + zhe + zhe + zhe + zhe + "_01.lgo",
         {long_big}},
        {"after a long run of another character",
         [&] {
           std::string run;
           for (int i = 0; i < 40000; ++i) run += p.other;
           return run + zhe + ".lgo";
         }(),
         {big}},
        {"after zero bytes and an odd run of characters",
         [&] {
           std::string run(65515, '\0');
           for (int i = 0; i < 10; ++i) run += p.other;
           return run + zhe + ".lgo";
         }(),
         {big}},
        {"the lower case as it is spelt", "\x90" + zhe + "x.lgo", {lower}},
        // As its bytes stand, the name ending in a lead byte is kept, as
        // every name spelt exactly before ".lgo" is.
        {"a lead byte right before the dot takes it",
         big + "\x90.lgo" + zhe.substr(0, 1) + ".lgo",
         {led}},
        {"at the very start of the file", zhe + ".lgo", {big}},
        {"a lead byte right before the dot, in other letter case",
         zhe + "\x90.lgo",
         {}},
        {"after a byte that spells nothing", "\xff" + zhe + ".lgo", {big}},
        {"after hundreds of other characters, each met once",
         [&] {
           std::string run;
           for (int lead = 0x81; lead < 0x84; ++lead)
             for (int trail = 0x40; trail < 0xfe; ++trail) {
               run += static_cast<char>(lead);
               run += static_cast<char>(trail);
             }
           return run + zhe + ".lgo";
         }(),
         {big}},
        {"after hundreds of other characters, each before a .lgo",
         [&] {
           std::string run;
           for (int lead = 0x81; lead < 0x84; ++lead)
             for (int trail = 0x40; trail < 0xfe; ++trail) {
               run += static_cast<char>(lead);
               run += static_cast<char>(trail);
               run += ".lgo";
             }
           return run + zhe + ".lgo";
         }(),
         {big}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(named_in_code_page(names, c.bytes, p.page), c.named);
      // In pieces of every size, the same.
      const name_list list = make_name_list(names);
      model_reference_search search(list, {}, p.page, p.page.page);
      for (std::size_t at = 0; at < c.bytes.size(); at += 7)
        search.feed(std::string_view(c.bytes).substr(at, 7));
      search.end_file();
      strings named;
      for (std::size_t i = 0; i < names.size(); ++i)
        if (search.named(i)) named.emplace_back(names[i]);
      EXPECT_EQ(named, c.named);
    }
  }
}

TEST(ModelReferenceSearch, UnderUtf8ANameIsFoundWhateverItsFoldsLengths) {
  // U+0250 (2 bytes) folds to U+2C6F (3 bytes), as Windows folds it.
  const one_character_fold fold{"\xc9\x90", "\xe2\xb1\xaf"};
  const views names = {"\xe2\xb1\xafx", "\xc9\x90y", "\xc9\x90z",
                       "\xc9\x90.LGO", "\xc9\x90\xf0\x9f\x98\x80"};
  const name_list list = make_name_list(names);
  model_reference_search search(
      list, {}, fold,
      code_page{.shape = code_page::kind::utf8, .lead_bytes = {}});
  // After a byte that begins no character, and one that breaks off.
  search.feed(
      "\xc9\xc9\x90X.lgo \xe2\xe2\xb1\xafy.LGO "
      "\xe2\xb1\xaf\xf0\x9f\x98\x80.lgo");
  search.end_file();
  strings named;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (search.named(i)) named.emplace_back(names[i]);
  EXPECT_EQ(named, (strings{"\xe2\xb1\xafx", "\xc9\x90y", "\xc9\x90.LGO",
                            "\xc9\x90\xf0\x9f\x98\x80"}));
}

TEST(ModelReferenceSearch, ACharacterBetweenTwoOfANamesIsNoPartOfIt) {
  // A character whose fold leaves the trie ends the walk, where the names
  // part (ɐé and aé, after é) and within one name's edge (ɐé alone).
  const one_character_fold fold{"\xc9\x90", "\xe2\xb1\xaf"};
  const struct {
    views names;
    std::string file;
  } cases[] = {
      {{"\xc9\x90\xc3\xa9", "a\xc3\xa9"}, "\xc9\x90x\xc3\xa9.lgo"},
      {{"\xc9\x90\xc3\xa9"}, "\xc9\x90\xc3\xaa\xc3\xa9.lgo"},
  };
  for (const auto& c : cases) {
    const name_list list = make_name_list(c.names);
    model_reference_search search(
        list, {}, fold,
        code_page{.shape = code_page::kind::utf8, .lead_bytes = {}});
    search.feed(c.file);
    search.end_file();
    for (std::size_t i = 0; i < c.names.size(); ++i)
      EXPECT_FALSE(search.named(i)) << c.names[i] << " in " << c.file;
  }
}

TEST(ModelReferenceSearch, UnderUtf8BrokenBytesNameWhatEitherRuleOpens) {
  // As the game's calls convert: each character whole, and each run of
  // bytes that is none one U+FFFD, taken apart by maximal subparts, as
  // Windows does, or as Wine does, with a lead byte and the continuation
  // after it as one.
  const code_page utf8{.shape = code_page::kind::utf8, .lead_bytes = {}};
  for (const bool wine : {false, true}) {
    SCOPED_TRACE(wine ? "Wine" : "Windows");
    std::string folded;
    const auto fold =
        [&](std::string_view bytes) -> std::optional<std::string_view> {
      folded.clear();
      while (!bytes.empty()) {
        const std::size_t length = wine ? wine_character_length(utf8, bytes)
                                        : character_length(utf8, bytes);
        const auto lead = static_cast<unsigned char>(bytes[0]);
        const std::size_t whole = lead < 0x80   ? 1
                                  : lead < 0xe0 ? 2
                                  : lead < 0xf0 ? 3
                                                : 4;
        const bool well_formed =
            character_length(utf8, bytes.substr(0, length)) == length &&
            length == whole && (lead < 0x80 || lead >= 0xc2) && lead <= 0xf4;
        folded += well_formed ? bytes.substr(0, length) : "\xef\xbf\xbd";
        bytes.remove_prefix(length);
      }
      return std::string_view(folded);
    };
    const views names = {"x\xef\xbf\xbd",
                         "y\xef\xbf\xbd\xef\xbf\xbd",
                         "z\xef\xbf\xbd\xef\xbf\xbd",
                         "w\xef\xbf\xbd",
                         "v\xef\xbf\xbd",
                         "u\xef\xbf\xbd"};
    const name_list list = make_name_list(names);
    model_reference_search search(list, {}, fold, utf8);
    // Whichever rule the host's own conversion follows, both are kept to:
    // x, v and u as Wine opens them, y and z as Windows does, w spelt as
    // U+FFFD itself.
    search.feed(
        "x\xe0\x80.lgo y\xed\xa0\x80.lgo z\xe0\x80.lgo w\xef\xbf\xbd.lgo "
        "v\xf0\x8f.lgo u\xf4\x90.lgo");
    search.end_file();
    strings named;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (search.named(i)) named.emplace_back(names[i]);
    EXPECT_EQ(named, strings(names.begin(), names.end()));
  }
}

TEST(ModelReferenceSearch, WalksOfFoldsAgreeWithTheRuleWhereTheyGoDeep) {
  // Names of a few characters, many of them ends of others, and files that
  // repeat them: the walks of the folds go far back from the dot, where a
  // stretch walked before is looked up, and part where a trail byte is a
  // letter too or bytes are no UTF-8, and stop where the room does.
  std::mt19937 random(11);
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  code_page double_byte{.shape = code_page::kind::double_byte,
                        .lead_bytes = {}};
  for (int byte = 0x81; byte <= 0xfe; ++byte)
    double_byte.lead_bytes[byte] = true;
  const struct {
    code_page page;
    strings characters;
  } pages[] = {
      {double_byte,
       {"\xd6\xd0", "\xd6\xd0", "\xb9\xfa",
        "\x81"
        "a",
        "\x81"
        "A",
        "a", "\x81\x81", "\xa3\xc1", "\xa3\xe1"}},
      {{.shape = code_page::kind::utf8, .lead_bytes = {}},
       {"\xe4\xb8\xad", "\xe4\xb8\xad", "\xc3\xa9", "\xc3\x89", "a", "\xe0\x80",
        "\x80", "\xef\xbf\xbd"}},
  };
  for (const auto& p : pages) {
    const fold_rule::test_fold fold{p.page, {}};
    for (int round = 0; round < 30; ++round) {
      std::string base;
      for (int i = 0; i < 40; ++i)
        base += p.characters[pick(p.characters.size())];
      strings names;
      for (int i = 0; i < 8; ++i) {
        std::string name = base.substr(pick(base.size()));
        if (pick(3) == 0) name[pick(name.size())] ^= 1;
        names.push_back(name);
      }
      std::string file;
      for (int part = 0; part < 12; ++part)
        file += base.substr(pick(base.size())) + (pick(3) == 0 ? "x.lgo"
                                                  : pick(2)    ? ".lgo"
                                                               : ".LGO");
      std::vector<std::string> pieces;
      for (std::size_t at = 0; at < file.size();) {
        const std::size_t size = 1 + pick(40);
        pieces.push_back(file.substr(at, size));
        at += size;
      }
      const views search_for(names.begin(), names.end());
      const std::vector<bool> expected =
          fold_rule::named_by_rule(fold, search_for, {file});
      const name_list list = make_name_list(search_for);
      model_reference_search search(
          list,
          {std::uniform_int_distribution<std::uint64_t>()(random) | 1,
           std::uniform_int_distribution<std::uint64_t>()(random)},
          fold, p.page);
      for (const std::string& piece : pieces) search.feed(piece);
      search.end_file();
      for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(search.named(i), expected[i])
            << "round " << round << ", name " << i
            << testing::PrintToString(names) << testing::PrintToString(file);
    }
  }
}

TEST(ModelReferenceSearch, AWalkOfFoldsGoesOnFromItsOwnPlacesAlone) {
  // A deep walk, then a shallower one that begins as it did: each goes on
  // from where its own characters led, not from where the walk before
  // stood or began, which would name the name of 36 characters of 中, or
  // of 8.
  code_page page{.shape = code_page::kind::double_byte, .lead_bytes = {}};
  for (int byte = 0x81; byte <= 0xfe; ++byte) page.lead_bytes[byte] = true;
  const fold_rule::test_fold fold{page, {}};
  const auto run = [](int count) {
    std::string made;
    while (count-- > 0) made += "\xd6\xd0";
    return made;
  };
  const std::vector<std::string> names = {
      "\xa3\xc1" + run(20), "\xa3\xc1" + run(36), "\xa3\xc1" + run(40),
      "\xa3\xc1" + run(8)};
  const name_list list = make_name_list(views(names.begin(), names.end()));
  model_reference_search search(list, {}, fold, page);
  search.feed("\xa3\xe1" + run(40) + ".lgo\xa3\xe1" + run(20) + ".lgo");
  search.end_file();
  EXPECT_TRUE(search.named(0));
  EXPECT_FALSE(search.named(1));
  EXPECT_TRUE(search.named(2));
  EXPECT_FALSE(search.named(3));
}

TEST(ModelReferenceSearch,
     UnderUtf8ALongRunOfBrokenBytesNamesEveryCountItMakes) {
  // Each E0 80 is one U+FFFD by Wine's rule and two by Windows', so that
  // 15 of them make 15 to 30, read from every byte on: a name of each
  // count is opened by them, with as many walks of the folds crossing each
  // line as counts, and none of another count is.
  const code_page utf8{.shape = code_page::kind::utf8, .lead_bytes = {}};
  const fold_rule::test_fold fold{utf8, {}};
  std::vector<std::string> names;
  for (int count = 10; count <= 34; ++count) {
    names.push_back("\xc3\xa9");
    for (int at = 0; at < count; ++at) names.back() += "\xef\xbf\xbd";
  }
  std::string bytes = "\xc3\x89";
  for (int at = 0; at < 15; ++at) bytes += "\xe0\x80";
  const name_list list = make_name_list(views(names.begin(), names.end()));
  model_reference_search search(list, {}, fold, utf8);
  // Twice, the second time as walked before.
  search.feed(bytes + ".lgo " + bytes + ".lgo");
  search.end_file();
  for (int count = 10; count <= 34; ++count)
    EXPECT_EQ(search.named(static_cast<std::size_t>(count - 10)),
              count >= 15 && count <= 30)
        << count;
}

TEST(ModelReferenceSearch, AFileOfMoreCharactersThanTheCacheKeepsFindsThemAll) {
  // 40,000 distinct characters, each before a ".lgo": the folds asked
  // after the cache starts again are the characters' own.
  const code_page utf8{.shape = code_page::kind::utf8, .lead_bytes = {}};
  const auto character = [](int i) {
    const char32_t c = 0x4e00 + static_cast<char32_t>(i);
    return std::string{static_cast<char>(0xe0 | c >> 12),
                       static_cast<char>(0x80 | (c >> 6 & 0x3f)),
                       static_cast<char>(0x80 | (c & 0x3f))};
  };
  std::string folded;
  const auto fold =
      [&](std::string_view bytes) -> std::optional<std::string_view> {
    folded.assign(bytes);
    return std::string_view(folded);
  };
  const std::vector<std::string> spelt = {character(0), character(5) + "x",
                                          character(39999), character(7)};
  const name_list list = make_name_list(views(spelt.begin(), spelt.end()));
  model_reference_search search(list, {}, fold, utf8);
  for (int i = 0; i < 40000; ++i)
    if (i != 5 && i != 7) search.feed(character(i) + ".lgo ");
  search.feed(character(5) + "x.lgo " + character(6) + ".lgo");
  search.end_file();
  EXPECT_TRUE(search.named(0));
  EXPECT_TRUE(search.named(1));
  EXPECT_TRUE(search.named(2));
  EXPECT_FALSE(search.named(3));
}

TEST(ModelReferenceSearch, ManyDeepWalksOfFoldsEachFindTheirOwnName) {
  // Names outside ASCII, each before a ".lgo" in the other letter case,
  // which only their folds match, and so many walks that many share a
  // slot: each is still walked by its own bytes, where the names differ
  // far from the dot, or in a character that lies across the line its
  // walk crosses 32 bytes from the dot, or within a room too short for a
  // whole stretch.
  code_page page{.shape = code_page::kind::double_byte, .lead_bytes = {}};
  for (int byte = 0x81; byte <= 0xfe; ++byte) page.lead_bytes[byte] = true;
  const fold_rule::test_fold fold{page, {}};
  // The k-th full-width letter, capital or small.
  const auto letter = [](int k, bool small) {
    return std::string{'\xa3', static_cast<char>((small ? 0xe1 : 0xc1) + k)};
  };
  const std::string middle = "\xd6\xd0";
  const auto times = [](const std::string& text, int count) {
    std::string made;
    while (count-- > 0) made += text;
    return made;
  };
  const struct {
    const char* what;
    int count;
    std::function<std::string(int, bool)> spelt;
  } shapes[] = {
      {"alike near their start", 5000,
       [&](int k, bool small) {
         std::string bytes = times(middle, 4);
         for (int at = 0; at < 14; ++at)
           bytes += letter(k >> at % 13 & 15, small);
         return bytes;
       }},
      {"one character across the line", 26,
       [&](int k, bool small) {
         return letter(k, small) + times(middle, 15) + "a";
       }},
      {"one character apart, anywhere", 26 * 18,
       [&](int k, bool small) {
         return times(middle, k / 26) + letter(k % 26, small) +
                times(middle, 17 - k / 26);
       }},
      {"rooms shorter than a stretch", 26 * 26,
       [&](int k, bool small) {
         return letter(k / 26, small) + letter(k % 26, small) + middle;
       }},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::vector<std::string> names;
    for (int k = 0; k <= shape.count; ++k)
      names.push_back(shape.spelt(k % shape.count, false) +
                      (k == shape.count ? "x" : ""));
    const name_list list = make_name_list(views(names.begin(), names.end()));
    model_reference_search search(list, {}, fold, page);
    for (int k = 0; k < shape.count; ++k)
      search.feed(shape.spelt(k, true) + ".lgo ");
    search.end_file();
    int named = 0;
    for (int k = 0; k < shape.count; ++k) named += search.named(k);
    EXPECT_EQ(named, shape.count);
    EXPECT_FALSE(search.named(shape.count));
  }
}

TEST(ModelReferenceSearch, NamesThatDifferInLetterCaseOnlyAreFoundTogether) {
  EXPECT_EQ(named_in({"Fx", "fx", "other", "FX"}, {{"fX.lgo"}}),
            (strings{"Fx", "fx", "FX"}));
}

TEST(ModelReferenceSearch, NamesWhoseHashesCollideAreStillToldApart) {
  // A Thue-Morse word of 2048 letters and its complement hash alike in
  // every polynomial hash modulo 2^64.
  std::string word(2048, 'a'), complement(2048, 'b');
  // A position whose index has an odd number of one bits swaps its letters, so the word begins
  // "abbabaab" and the complement "baababba".
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::popcount(i) % 2) std::swap(word[i], complement[i]);
  EXPECT_EQ(named_in({word, complement}, {{word + ".lgo"}}), strings{word});
  EXPECT_EQ(named_in({word, complement}, {{"|" + complement + ".LGO"}}),
            strings{complement});
}

TEST(ModelReferenceSearch, LastWordsThatShareTheirSlotAndTagAreToldApart) {
  // Two words of 8 bytes whose hashes under the default key agree in the
  // bits that pick a slot among 16 and in the tag a slot keeps: the trie
  // must still tell them apart by their bytes.
  const hash_key key{};
  const auto word_of = [](std::uint32_t i) {
    static const char digits[] = "0123456789abcdef";
    std::string word(8, '0');
    for (int at = 0; at < 8; ++at, i >>= 4) word[at] = digits[i & 15];
    return word;
  };
  std::unordered_map<std::uint64_t, std::uint32_t> seen;
  std::string a, b;
  for (std::uint32_t i = 0; a.empty(); ++i) {
    ASSERT_LT(i, 1u << 22);
    const std::uint64_t hash = filter_hash(load_word(word_of(i).data()), key);
    const auto [at, fresh] =
        seen.emplace((hash & 0xffffffff) | (hash >> 60) << 32, i);
    if (!fresh) {
      a = word_of(at->second);
      b = word_of(i);
    }
  }
  EXPECT_EQ(named_in({"x" + a, "y" + b}, {{"y" + a + ".lgo"}}, key), strings{});
  EXPECT_EQ(
      named_in({"x" + a, "y" + b}, {{"y" + b + ".lgo x" + a + ".lgo"}}, key),
      (strings{"x" + a, "y" + b}));
  // Once the walks have laid the trie out, a walk first guesses the node of
  // its last word from the tag: for b's, that is a's, below which every
  // name has one length. The guess is told by the word, and b's own node
  // walked.
  EXPECT_EQ(
      named_in({"x1" + a, "x2" + a, "y" + b},
               {{"x1" + a + ".lgo x2" + a + ".lgo", "y" + b + ".lgo"}}, key),
      (strings{"x1" + a, "x2" + a, "y" + b}));
}

TEST(ModelReferenceSearch, ALgoAfterBytesThatEndNoNameIsTurnedAwayAtOnce) {
  // Most ".lgo" in a client's effect files end a model that the search is
  // not for: the filter turns them away, whatever the key, and lets each
  // one through that ends a name sought.
  strings names, others;
  for (int i = 0; i < 2000; ++i) {
    names.push_back("effect_model_" + std::to_string(i));
    others.push_back("table_model_" + std::to_string(i) + "_old");
  }
  const name_list list = make_name_list(views(names.begin(), names.end()));
  std::string bytes;
  for (const std::string& other : others) bytes += "|" + other + ".lgo";
  bytes += "|effect_model_7.lgo|EFFECT_MODEL_1999.LGO";
  for (const hash_key key : {hash_key{}, hash_key{0xd1b54a32d192ed03, 99}}) {
    model_reference_search search(list, key);
    search.feed(bytes);
    // A bit in 16 a name: a few in a hundred pass wrongly.
    EXPECT_LE(search.walks(), 2u + others.size() / 5);
    EXPECT_GE(search.walks(), 2u);
    EXPECT_TRUE(search.named(7));
    EXPECT_TRUE(search.named(1999));
    EXPECT_FALSE(search.named(8));
  }
}

TEST(ModelReferenceSearch, ManyNamesAndALongFileInSmallPieces) {
  strings names;
  for (int i = 0; i < 5000; ++i) names.push_back("eff_" + std::to_string(i));
  const name_list list = make_name_list(views(names.begin(), names.end()));
  std::string bytes;
  for (int i = 0; i < 5000; i += 3)
    bytes += testbed::effect_file({"EFF_" + std::to_string(i) + ".lgo"});
  // Every name starts with "eff_", so none is the end of another: "EFF_30.lgo" names eff_30 but
  // neither eff_3 nor eff_0. That is why exactly the multiples of 3 are expected.
  model_reference_search search(list, {});
  for (std::size_t at = 0; at < bytes.size(); at += 977)
    search.feed(std::string_view(bytes).substr(at, 977));
  for (int i = 0; i < 5000; ++i)
    EXPECT_EQ(search.named(i), i % 3 == 0) << names[i];
}

// The rule itself, slowly: each name against each file's whole bytes.
bool names_naively(std::string_view name,
                   const std::vector<std::string>& files) {
  // Folds A to Z by hand and on a copy: the library's tolower follows the locale and might fold
  // more than ASCII.
  const auto fold = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  const std::string wanted = fold(std::string(name) + ".lgo");
  for (const std::string& file : files)
    if (fold(file).find(wanted) != std::string::npos) return true;
  return false;
}

TEST(ModelReferenceSearch, AgreesWithTheRuleOnRandomBytes) {
  std::mt19937 random(2024);  // fixed, so that a failure repeats
  // The length is given because a constructor from the bare literal would stop at the \0, after 11
  // characters.
  const std::string alphabet("aAbB.lLgGoO\0\xe9\xc9 ", 16);
  // Lengths from 0 up to longest, both included, so empty names and empty noise turn up too.
  const auto text = [&](std::size_t longest) {
    std::string bytes(
        std::uniform_int_distribution<std::size_t>(0, longest)(random), ' ');
    for (char& c : bytes)
      c = alphabet[std::uniform_int_distribution<std::size_t>(
          0, alphabet.size() - 1)(random)];
    return bytes;
  };
  // The count must be at least 1, since 0 - 1 would wrap to the largest size_t.
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  for (int round = 0; round < 300; ++round) {
    // Short names and long ones, which hash in whole words too.
    strings names;
    for (int i = 0; i < 12; ++i) names.push_back(text(i % 2 ? 4 : 24));
    // Noise, and now and then a name, in either letter case, and ".lgo".
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> pieces;
    for (int f = 0; f < 3; ++f) {
      std::string file;
      for (int part = 0; part < 12; ++part) {
        file += text(40);
        if (pick(2) == 0) continue;
        std::string name = names[pick(names.size())];
        // Flipping bit 0x20 turns 'g' (0x67) into 'G' (0x47) and back. Only letters are flipped,
        // as the same flip would turn '.' into another character and change the name.
        for (char& c : name)
          if (pick(2) == 0 && std::isalpha(static_cast<unsigned char>(c)))
            c = static_cast<char>(c ^ 0x20);
        file += name + (pick(2) ? ".lgo" : ".LgO");
      }
      files.push_back(file);
      pieces.emplace_back();
      // Pieces of 1 to 9 bytes cut through names and ".lgo" alike. substr stops at the end of the
      // file, while at may step past it, which ends the loop.
      for (std::size_t at = 0; at < file.size();) {
        const std::size_t size =
            std::uniform_int_distribution<std::size_t>(1, 9)(random);
        pieces.back().push_back(file.substr(at, size));
        at += size;
      }
    }
    const views search_for(names.begin(), names.end());
    strings expected;
    for (const std::string& name : names)
      if (names_naively(name, files)) expected.push_back(name);
    // A new key each round, so agreement does not rest on how one key happens to spread the names.
    const hash_key key{
        std::uniform_int_distribution<std::uint64_t>()(random) | 1,
        std::uniform_int_distribution<std::uint64_t>()(random)};
    ASSERT_EQ(named_in(search_for, pieces, key), expected) << "round " << round;
  }
}

TEST(ModelReferenceSearch, AgreesWithTheRuleWhereWalksGoDeep) {
  // Names of two letters, many of them ends of others, and bytes that
  // repeat them: walks go past many edges, and on along the heavy paths.
  std::mt19937 random(7);
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  for (int round = 0; round < 200; ++round) {
    std::string base;
    for (int i = 0; i < 60; ++i) base += "abAB"[pick(4)];
    strings names;
    for (int i = 0; i < 30; ++i) {
      // Each name is an end of the same 60 letters, so the names share long endings, which is what
      // a leftward walk follows. The start is at most 59, so a name has from 1 to 60 letters.
      std::string name = base.substr(pick(base.size()));
      // Flipping the two low bits swaps a with b and A with B, so the name stays in the alphabet
      // but parts from the shared ending at one letter.
      if (pick(3) == 0 && !name.empty()) name[pick(name.size())] ^= 3;
      names.push_back(name);
    }
    std::string file;
    // No name holds an x, so the endings with "x.LGO" may mark nothing, however well the bytes
    // before the x match.
    for (int part = 0; part < 20; ++part)
      file += base.substr(pick(base.size())) + (pick(2) ? ".lgo" : "x.LGO");
    strings expected;
    for (const std::string& name : names)
      if (names_naively(name, {file})) expected.push_back(name);
    std::vector<std::string> pieces;
    // At 7 bytes a piece, a name of 60 letters spreads over nine pieces or more, all of which the
    // window must carry until the dot comes.
    for (std::size_t at = 0; at < file.size(); at += 7)
      pieces.push_back(file.substr(at, 7));
    ASSERT_EQ(named_in(views(names.begin(), names.end()), {pieces}), expected)
        << "round " << round;
  }
}

// Runs the reader over real files below a temporary root. GoogleTest builds the fixture anew for
// each test, so no files are shared between tests.
class ReadEffectFiles : public ::testing::Test {
 protected:
  std::string directory() const {
    return testbed::game_path(root.path.string(), effect_directory_path);
  }
  // Which names the files name, or why they could not be read, with the
  // listing in the host's order or the reverse of it.
  std::variant<strings, failure> read_in(
      bool reverse, const views& names,
      std::vector<testbed::fault_rule> faults = {}) {
    const name_list list = make_name_list(names);
    model_reference_search search(list, {});
    testbed::test_system host("", std::move(faults));
    host.reverse_listings = reverse;
    const std::optional<failure> failed =
        read_effect_files(host, directory(), search, {});
    // Reading reports through its result alone and prints nothing, whether it fails or not.
    EXPECT_EQ(host.output, "");
    // The failure comes first: a reading cut short has searched only some of the files, so its
    // marks say nothing about names not found.
    if (failed) return *failed;
    strings named;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (search.named(i)) named.emplace_back(names[i]);
    return named;
  }
  // The same in either order, which must make no difference.
  std::variant<strings, failure> read(const views& names) {
    // Both runs build their own search and host, so marks from the first cannot hide a name that
    // the second misses.
    const auto result = read_in(false, names);
    EXPECT_EQ(read_in(true, names), result) << "in the reverse order";
    return result;
  }
  testbed::temp_directory root;
};

TEST_F(ReadEffectFiles, ReadsEveryFileWhateverItsExtension) {
  testbed::write_file(testbed::effect_directory(root.path) / "a.par",
                      testbed::effect_file({"one.lgo"}));
  // The name comes after 200000 bytes, past three full pieces of 65536 (196608 in all), so it is
  // found only if reading goes on piece after piece.
  testbed::write_file(testbed::effect_directory(root.path) / "README",
                      std::string(200000, 'x') + "three.LGO");
  // A directory is skipped and not entered, even with an effect file's extension, so "two" must
  // stay unnamed.
  fs::create_directories(testbed::effect_directory(root.path) / "sub.eff");
  testbed::write_file(
      testbed::effect_directory(root.path) / "sub.eff" / "inner.eff",
      "two.lgo");
  EXPECT_EQ(read({"one", "two", "three", "one"}),
            (std::variant<strings, failure>(strings{"one", "three", "one"})));
}

// Joined, the two files would spell "x Cyclone.lgo". That needs a.eff to come first, and reading
// in both orders covers it whichever way the host lists them.
TEST_F(ReadEffectFiles, NoBytesRunOnFromOneFileIntoTheNext) {
  testbed::write_file(testbed::effect_directory(root.path) / "a.eff", "x Cyc");
  testbed::write_file(testbed::effect_directory(root.path) / "b.eff",
                      "lone.lgo");
  // Nor does a byte of the file before stay in front of the next.
  EXPECT_EQ(read({"Cyclone", "lone", "xlone"}),
            (std::variant<strings, failure>(strings{"lone"})));
}

TEST_F(ReadEffectFiles, TheFirstFileThatCannotBeReadIsTheOneNamed) {
  const fs::path effects = testbed::effect_directory(root.path);
  for (const char* name : {"a.eff", "b.eff", "c.eff"})
    testbed::write_file(effects / name, "one.lgo");
  // The order in which the host lists them.
  std::vector<std::string> order;
  ASSERT_EQ(host::list_directory(*host::make_system(), directory(),
                                 [&](std::string_view name, host::entry_kind) {
                                   order.emplace_back(name);
                                   return true;
                                 }),
            host::listing::complete);
  ASSERT_EQ(order.size(), 3u);
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "in the reverse order" : "in the host's order");
    std::vector<std::string> listed = order;
    if (reverse) std::reverse(listed.begin(), listed.end());
    using testbed::fault;
    EXPECT_EQ(read_in(reverse, {"one"},
                      {{fault::read, listed[0]}, {fault::open, listed[2]}}),
              (std::variant<strings, failure>(failure{
                  failure_kind::cannot_read_file, directory() + listed[0]})));
    EXPECT_EQ(read_in(reverse, {"one"},
                      {{fault::open, listed[0]}, {fault::read, listed[2]}}),
              (std::variant<strings, failure>(failure{
                  failure_kind::cannot_open_file, directory() + listed[0]})));
  }
}

TEST_F(ReadEffectFiles, AFileWrittenAfterItsOwnReadStopsTheRest) {
  // Another program writes the file read first while a later one is read:
  // longer, or at its length, as an updater writes one in place.
  for (const std::string rewritten : {"names fx02.lgo", "fx02.lgo"}) {
    SCOPED_TRACE(rewritten);
    const fs::path effects = testbed::effect_directory(root.path);
    testbed::write_file(effects / "a.eff", "aaaa.lgo");
    testbed::write_file(effects / "b.eff", "bbbb.lgo");
    for (const bool reverse : {false, true}) {
      const name_list list = make_name_list({"fx02"});
      model_reference_search search(list, {});
      testbed::test_system host;
      host.reverse_listings = reverse;
      std::vector<std::string> opened;
      host.on_open = [&](const std::string& path) {
        opened.push_back(path);
        if (opened.size() == 2)
          testbed::write_file(host::to_path(opened[0]), rewritten);
      };
      const std::optional<failure> failed =
          read_effect_files(host, directory(), search, {});
      ASSERT_EQ(opened.size(), 2u);
      EXPECT_EQ(failed, (failure{failure_kind::cannot_read_file, opened[0]}));
      testbed::write_file(host::to_path(opened[0]), "aaaa.lgo");
    }
  }
}

// A host whose effect folder lists two files, either of which opens as
// the first, as Wine opens two names it lists alike.
class twin_effects : public testbed::test_system {
 public:
  host::opened_directory open_directory(const std::string&) override {
    return {std::make_unique<twins>(), host::listing::complete};
  }

 private:
  class file : public host::readable_file {
   public:
    std::optional<host::file_state> state_at_open() const override {
      return host::file_state{
          .size = bytes_.size(), .written = 1, .changed = 1};
    }
    std::uint64_t identity() const override { return 1; }
    std::optional<std::size_t> read(char* buffer, std::size_t size) override {
      const std::size_t count = std::min(size, bytes_.size() - at_);
      std::copy_n(bytes_.data() + at_, count, buffer);
      at_ += count;
      return count;
    }
    bool unchanged() override { return true; }

   private:
    std::string bytes_ = "nothing";
    std::size_t at_ = 0;
  };
  class twins : public testbed::fake_directory {
   public:
    twins() : fake_directory(true) {}
    host::listing list(const visitor& visit) override {
      const host::file_state state{.size = 7, .written = 1, .changed = 1};
      for (std::uint64_t identity : {1, 2})
        if (!visit({.name = "\xef\xbf\xbd.eff",
                    .kind = host::entry_kind::file,
                    .identity = identity,
                    .state = state}))
          break;
      return host::listing::complete;
    }
    std::unique_ptr<host::readable_file> open_file(std::string_view,
                                                   host::sharing) override {
      return std::make_unique<file>();
    }
  };
};

// A host whose effect folder lists one file, and then, the second time,
// as the test says.
class relisted : public testbed::test_system {
 public:
  explicit relisted(host::directory_entry again) : again_(again) {}
  host::opened_directory open_directory(const std::string&) override {
    return {std::make_unique<folder>(again_), host::listing::complete};
  }
  static constexpr host::directory_entry first{
      .name = "a.eff",
      .kind = host::entry_kind::file,
      .identity = 7,
      .state = host::file_state{.size = 0, .written = 10, .changed = 20}};

 private:
  class empty_file : public host::readable_file {
   public:
    std::optional<host::file_state> state_at_open() const override {
      return std::nullopt;
    }
    std::uint64_t identity() const override { return first.identity; }
    std::optional<std::size_t> read(char*, std::size_t) override { return 0; }
    bool unchanged() override { return false; }
  };
  class folder : public testbed::fake_directory {
   public:
    explicit folder(host::directory_entry again)
        : fake_directory(true), again_(again) {}
    host::listing list(const visitor& visit) override {
      visit(listings_++ == 0 ? first : again_);
      return host::listing::complete;
    }
    std::unique_ptr<host::readable_file> open_file(std::string_view,
                                                   host::sharing) override {
      return std::make_unique<empty_file>();
    }

   private:
    host::directory_entry again_;
    int listings_ = 0;
  };
  host::directory_entry again_;
};

TEST_F(ReadEffectFiles, TheSecondListingTellsEachWayAFileChanged) {
  const auto with = [](auto change) {
    host::directory_entry entry = relisted::first;
    change(entry);
    return entry;
  };
  const struct {
    const char* what;
    host::directory_entry again;
    bool changed;
  } cases[] = {
      {"as it was", relisted::first, false},
      {"renamed", with([](auto& e) { e.name = "b.eff"; }), true},
      {"another file", with([](auto& e) { e.identity = 8; }), true},
      {"longer", with([](auto& e) { e.state->size = 1; }), true},
      {"written", with([](auto& e) { e.state->written = 11; }), true},
      {"changed", with([](auto& e) { e.state->changed = 21; }), true},
      {"a folder now",
       with([](auto& e) { e.kind = host::entry_kind::directory; }), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const name_list list = make_name_list({"fx"});
    model_reference_search search(list, {});
    relisted host(c.again);
    const std::optional<failure> failed =
        read_effect_files(host, directory(), search, {});
    if (c.changed)
      EXPECT_EQ(failed, (failure{failure_kind::cannot_read_file,
                                 directory() + std::string(c.again.name)}));
    else
      EXPECT_EQ(failed, std::nullopt);
  }
}

TEST_F(ReadEffectFiles, AFileThatOpensAsAnotherListedIsNotReadForIt) {
  const name_list list = make_name_list({"fx02"});
  model_reference_search search(list, {});
  twin_effects host;
  EXPECT_EQ(read_effect_files(host, directory(), search, {}),
            (failure{failure_kind::cannot_read_file,
                     directory() + "\xef\xbf\xbd.eff"}));
}

TEST_F(ReadEffectFiles, AMissingDirectoryNamesNothing) {
  EXPECT_EQ(read({"one"}), (std::variant<strings, failure>(strings{})));
}

TEST_F(ReadEffectFiles, AnEntryThatDoesNotOpenIsWhyNothingIsDecided) {
  const fs::path effects = testbed::effect_directory(root.path);
  fs::create_directories(effects);
  std::vector<std::string> entries;
  if (host::make_fifo((effects / "pipe.eff").string()))
    entries.push_back("pipe.eff");
  // Links whose target cannot be told: nowhere, and in a loop.
  std::error_code refused;
  // An error code in place of an exception: where the host refuses links, both link entries are
  // left out and the test goes on with the pipe, if there is one.
  fs::create_symlink(effects / "nowhere", effects / "gone.eff", refused);
  if (!refused) {
    fs::create_symlink(effects / "loop.eff", effects / "loop.eff", refused);
    entries.push_back("gone.eff");
    entries.push_back("loop.eff");
  }
  if (entries.empty()) GTEST_SKIP() << "the host has no pipes nor links";
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    // The other entries are moved out so that this one is alone in the directory; otherwise the
    // failure would name whichever was listed first. Renaming a link moves the link itself, so a
    // missing target does not matter.
    for (const std::string& other : entries)
      if (other != entry) fs::rename(effects / other, root.path / other);
    EXPECT_EQ(read({"one"}),
              (std::variant<strings, failure>(failure{
                  failure_kind::cannot_open_file, directory() + entry})));
    for (const std::string& other : entries)
      if (other != entry) fs::rename(root.path / other, effects / other);
  }
}

}  // namespace
}  // namespace trimwell
