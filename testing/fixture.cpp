/*
 * Builds the inputs of the tests and benchmarks: directory trees laid out like a game client, and
 * the bytes of the tables and effect files in them. The functions that return bytes, such as
 * records, effect_file and make_search_case, touch no disk; the make_ functions that take a root
 * put their results there, finding each place through the same path helpers, so a location is
 * changed in one spot. Random content comes from generators with fixed seeds, while temp_directory
 * draws its names from the system's randomness, so that runs do not collide. read_tree turns a
 * tree back into a map, which lets a test compare the state before and after a run.
 */
#include "testing/fixture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "host/host.h"

namespace trimwell::testbed {

namespace {

constexpr std::size_t name_offset = 8;
constexpr std::size_t name_field_size = 72;

}  // namespace

// Overwrites the first four bytes with the size, lowest byte first whatever the host's byte order:
// 96 becomes 60 00 00 00 in hex. A table shorter than four bytes is lengthened first, so an empty
// string gives a bare header; a longer one keeps its length and all later bytes.
std::string with_record_size(std::string table, std::uint32_t record_size) {
  if (table.size() < 4) table.resize(4);
  for (int i = 0; i < 4; ++i)
    table[i] = static_cast<char>((record_size >> (8 * i)) & 0xff);
  return table;
}

// The result is the four-byte size followed by record_size bytes per name, so two names at 96
// bytes make 4 + 192 = 196 bytes. With no names only the header is left.
std::string records(const std::vector<std::string>& names,
                    std::uint32_t record_size) {
  std::string table = with_record_size("", record_size);
  for (const std::string& name : names) {
    // The filler is not zero, so bytes after a name's terminator hold junk, and a reader that runs
    // past the zero shows itself.
    std::string record(record_size, '\xa5');
    // The name field, where the record is large enough to hold one; names
    // of 72 bytes or more fill it with no zero.
    if (record_size > name_offset) {
      // A small record cuts the field short: at 96 bytes it is min(72, 88) = 72, at 12 bytes
      // min(72, 4) = 4, where "fx01" fits with no zero. The check above keeps the unsigned
      // subtraction from wrapping.
      const std::size_t field =
          std::min(name_field_size, record_size - name_offset);
      std::string value = name.substr(0, field);
      if (value.size() < field) value += '\0';
      // Replaces as many bytes as it inserts, so the record keeps its size and the next one starts
      // where the header says.
      record.replace(name_offset, value.size(), value);
    }
    table += record;
  }
  return table;
}

// Only the relative part has its slashes turned into the host's separator; client_root is taken as
// it is spelled, and no separator is added between the two.
std::string game_path(std::string_view client_root,
                      std::string_view relative_path) {
  std::string path(client_root);
  for (const char c : relative_path)
    path += c == '/' ? host::path_separator() : c;
  return path;
}

fs::path engine_library_file(const fs::path& root) {
  return root / "system" / "MindPower3D_D8R.dll";
}

fs::path scene_effect_table_file(const fs::path& root) {
  return root / "scripts" / "table" / "sceneffectinfo.bin";
}

fs::path effect_model_directory(const fs::path& root) {
  return root / "model" / "effect";
}

fs::path effect_directory(const fs::path& root) { return root / "effect"; }

// Each model adds 12 fixed bytes, its name and a zero to an 8-byte head, so
// effect_file({"fx04.lgo"}) is 8 + 12 + 8 + 1 = 29 bytes. make_synthetic_effect_files cuts off the
// head by that length, so the two must change together.
std::string effect_file(const std::vector<std::string>& model_files) {
  // The length is given because the literal holds zero bytes, at the first of which a plain
  // conversion to a string would stop. The same goes for the 12 bytes below.
  std::string bytes("EFF\x01\x02\0\0\0", 8);
  for (const std::string& model : model_files) {
    bytes += std::string("\x10\0\0\0\xcd\xcc\x4c\x3e\0\0\x80\x3f", 12);
    bytes += model;
    bytes += '\0';
  }
  return bytes;
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check after the write covers a failed open too, since a stream that did not open stays in
  // the failed state.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// An empty file gives an empty string, while a file that cannot be opened throws, so a test can
// tell the two apart.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Writes just what the layout asks for: an empty table leaves the table file out, and with neither
// models nor model directories the model directory itself is not made. That lets a test build a
// client with a part missing. Nothing already under root is removed.
void make_client(const fs::path& root, const client& layout) {
  fs::create_directories(root);
  if (layout.engine_library) write_file(engine_library_file(root), "");
  if (!layout.table.empty())
    write_file(scene_effect_table_file(root), layout.table);
  const fs::path models = effect_model_directory(root);
  if (!layout.models.empty() || !layout.model_directories.empty())
    fs::create_directories(models);
  // Each model holds its own name, so that a changed file shows.
  for (const std::string& model : layout.models)
    write_file(models / model, model);
  for (const std::string& directory : layout.model_directories)
    fs::create_directories(models / directory);
  for (const auto& [name, bytes] : layout.effect_files)
    write_file(effect_directory(root) / name, bytes);
}

// Puts links to a directory, to a read-only file, to a writable file and to nothing among the
// models, with the targets outside the model directory, so a test can see whether a run touched
// what a link leads to. Root should be absolute: a link stores its target as given, and a relative
// one would be looked up from the link's own directory.
void make_model_links(const fs::path& root) {
  const fs::path models = effect_model_directory(root);
  const fs::path outside = root / "outside";
  fs::create_directories(models);
  write_file(outside / "locked", "locked");
  // Has to follow the write above, which needs the file writable.
  fs::permissions(outside / "locked", fs::perms::owner_write,
                  fs::perm_options::remove);
  write_file(outside / "free", "free");
  write_file(outside / "dir" / "inner.lgo", "");
  fs::create_symlink(outside / "dir", models / "dir.lgo");
  fs::create_symlink(outside / "dir", models / "linked");
  fs::create_symlink(root / "nowhere", models / "gone.lgo");
  fs::create_symlink(outside / "locked", models / "locked.lgo");
  fs::create_symlink(outside / "free", models / "free.lgo");
}

// Each model stands for one case or a repeat of it: the table names fx01 and fx02, the effect file
// names fx04, and nothing names fx03.
client demo_client() {
  return client{.table = records({"fx01", "fx02"}),
                .models = {"fx01.lgo", "fx02.lgo", "fx03.lgo", "fx04.lgo"},
                .effect_files = {{"glow.eff", effect_file({"fx04.lgo"})}}};
}

namespace {

// The effect directory of a synthetic client: about 10 MB of binary noise
// in the given number of files, in which the files name models the way the
// game's do, some of them the table's and some that only these files keep.
// The first referenced models are the table's.
void make_synthetic_effect_files(const fs::path& root,
                                 const std::vector<std::string>& models,
                                 std::size_t referenced,
                                 const synthetic_client& size,
                                 std::mt19937& random) {
  const fs::path directory = effect_directory(root);
  fs::create_directories(directory);
  if (models.empty() || size.effect_files == 0) return;
  // Draws from begin up to but not including end, so the range must not be empty; the callers
  // below see to that.
  const auto pick = [&](std::size_t begin, std::size_t end) {
    return std::uniform_int_distribution<std::size_t>(begin, end - 1)(random);
  };
  std::uniform_int_distribution<int> byte(0, 255);
  const std::size_t mean_size = 10'000'000 / size.effect_files;
  for (std::size_t file = 0; file < size.effect_files; ++file) {
    std::string bytes;
    // Sizes spread evenly from half the mean to one and a half times it: 100 files have a mean of
    // 100,000 bytes and run from 50,000 to 150,000. The last piece may carry a file a little past
    // its drawn size.
    const std::size_t file_size = mean_size / 2 + pick(0, mean_size + 1);
    while (bytes.size() < file_size) {
      for (std::size_t noise = pick(16, 160); noise > 0; --noise)
        bytes += static_cast<char>(byte(random));
      // Mostly the table's models; one in four a model that only the effect
      // files name, some written in other letter case.
      const bool unreferenced = referenced < models.size() && pick(0, 4) == 0;
      // When nothing is referenced the upper bound is still 1, which keeps the range from being
      // empty; the pick is then models[0]. The test for unreferenced likewise makes sure that
      // there are models past the referenced ones before drawing from them.
      std::string name =
          models[unreferenced ? pick(referenced, models.size())
                              : pick(0, std::max<std::size_t>(referenced, 1))];
      if (pick(0, 8) == 0)
        for (char& c : name) c = static_cast<char>(std::toupper(c));
      // Drops the 8-byte head, so just the 12 bytes, the name and its zero land between the noise.
      // The ending is added after the change of case and stays in small letters.
      bytes += effect_file({name + ".lgo"}).substr(8);
    }
    static const char* const kinds[] = {".par", ".eff", ".eff", ".txt"};
    std::string name = "effect_" + std::to_string(10000 + file);
    // The wanted length includes the four-byte ending: for 40, the name is padded to 36. The
    // file's number stays in front of the padding, so names remain distinct; a length too short
    // for the name is ignored.
    if (size.effect_name_length > name.size() + 4)
      name.resize(size.effect_name_length - 4, '_');
    write_file(directory / (name + kinds[file % 4]), bytes);
  }
}

}  // namespace

// All choices come from one generator in sequence, so an added, dropped or moved draw changes
// everything made after it and breaks comparison with earlier measurements.
void make_synthetic_client(const fs::path& root, const synthetic_client& size) {
  static const char* const kinds[] = {"eff",  "skill", "monster", "scene",
                                      "item", "npc",   "weather", "ui"};
  static const char* const words[] = {
      "fire",  "ice",   "thunder", "heal",  "blast", "aura",   "trail",
      "spark", "smoke", "glow",    "slash", "nova",  "shield", "portal"};
  std::mt19937 random(12345);  // fixed, so that runs compare
  const auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };

  std::vector<std::string> models;  // base names of the .lgo models
  const fs::path directory = effect_model_directory(root);
  fs::create_directories(directory);
  for (std::size_t i = 0; i < size.models; ++i) {
    // Adding 1000000 and dropping the first digit pads the number with zeros to six places: 42
    // gives "000042". This keeps names distinct for up to a million models, though the words in
    // front may repeat.
    std::string name = std::string(kinds[pick(std::size(kinds))]) + "_" +
                       words[pick(std::size(words))] + "_" +
                       words[pick(std::size(words))] + "_" +
                       std::to_string(1000000 + i).substr(1);
    // The order of the tests matters, as 999 also leaves 19 when divided by 20. Of each 1000
    // entries one is a directory, 49 have another ending and 950 are .lgo models.
    if (i % 1000 == 999) {
      fs::create_directory(directory / name);
    } else if (i % 20 == 19) {
      static const char* const others[] = {".dds", ".bak", ".txt", ".par"};
      const fs::path file = directory / (name + others[i / 20 % 4]);
      std::ofstream(file, std::ios::binary) << name;
    } else {
      std::ofstream(directory / (name + ".lgo"), std::ios::binary) << name;
      models.push_back(std::move(name));
    }
  }

  // Shuffling makes the first part of the list a random choice of models, so the referenced ones
  // are not simply those made first. The share in size.referenced must lie between 0 and 1,
  // because the count serves as a bound into the list: 0.25 of 950 models gives 237.
  std::shuffle(models.begin(), models.end(), random);
  const auto referenced = static_cast<std::size_t>(
      static_cast<double>(models.size()) * size.referenced);
  make_synthetic_effect_files(root, models, referenced, size, random);
  // Cut down only after the effect files are made, since those also draw from the models past this
  // point.
  models.resize(referenced);
  std::vector<std::string> names;
  names.reserve(size.records);
  // The records go round the referenced models, so more records than models means repeated names,
  // and fewer leaves some of those models out of the table. Every tenth record says .par in place
  // of .lgo.
  for (std::size_t i = 0; i < size.records; ++i)
    names.push_back(models.empty() ? "unused_" + std::to_string(i)
                                   : models[i % models.size()] +
                                         (i % 10 == 9 ? ".par" : ".lgo"));
  write_file(scene_effect_table_file(root), records(names, 96));
  write_file(engine_library_file(root), "");
}

// Returns a set of names and the bytes to search for them. With crafted set, both are shaped to
// make a search work hard; without it, random text takes their place, mostly with the same number
// and lengths of names, so the two timings can be set side by side. k scales most shapes, and
// those that compute k - 1 or use the first block need it to be at least 1.
search_case make_search_case(search_shape shape, bool crafted, std::size_t k,
                             std::size_t file_size) {
  // The seed depends on k and the shape, so a case comes out the same each time it is asked for.
  std::mt19937 random(static_cast<unsigned>(k) * 131 +
                      static_cast<unsigned>(shape));
  const auto letters = [&](std::size_t count, const char* alphabet) {
    const std::size_t size = std::char_traits<char>::length(alphabet);
    std::string text(count, ' ');
    for (char& c : text)
      c = alphabet[std::uniform_int_distribution<std::size_t>(
          0, size - 1)(random)];
    return text;
  };
  const auto any = [&](std::size_t count) {
    return letters(count, "abcdefghijklmnopqrstuvwxyz");
  };
  search_case made;
  // The file: pieces from make, each with ".lgo" after it, to its size.
  const auto fill = [&](auto make) {
    while (made.bytes.size() < file_size) made.bytes += make() + ".lgo";
  };
  // Random names of the crafted ones' lengths.
  const auto at_random = [&] {
    for (std::string& name : made.names) name = any(name.size());
  };
  const std::string word = "_common_";
  switch (shape) {
    case search_shape::binary:
      // Makes all 2^k strings of k letters a and b before the shared word; for k = 3, bits = 5
      // gives "bab_common_". The crafted text has just k - 1 such letters before the word, with
      // the last piece's ".lgo" in front of them, so a walk from the end goes k - 1 letters deep
      // and then finds no name.
      for (std::size_t bits = 0; bits < std::size_t{1} << k; ++bits) {
        std::string name;
        for (std::size_t at = 0; at < k; ++at) name += "ab"[bits >> at & 1];
        made.names.push_back(name + word);
      }
      if (!crafted) at_random();
      fill([&] { return crafted ? letters(k - 1, "ab") + word : any(k + 7); });
      break;
    case search_shape::mixed_lengths:
      // Below the word, names of every length: a walk meets a name's end
      // at every depth, and no one length to look up by its hash.
      for (std::size_t length = 0; length <= k; ++length)
        for (std::size_t bits = 0; bits < std::size_t{1} << length; ++bits) {
          // The x keeps the shorter names out of the crafted text, which has only a and b there.
          // For k = 2 the parts before the word are x, xa, xb, aa, ba, ab and bb, 2^(k+1) - 1 in
          // all.
          std::string name = length < k ? "x" : "";
          for (std::size_t at = 0; at < length; ++at)
            name += "ab"[bits >> at & 1];
          made.names.push_back(name + word);
        }
      if (!crafted) at_random();
      fill([&] { return crafted ? letters(k - 1, "ab") + word : any(k + 7); });
      break;
    case search_shape::fold_run: {
      // Characters of GB2312's first rows, two bytes each; 中 is D6 D0.
      const auto character = [&] {
        return std::string{static_cast<char>(std::uniform_int_distribution<int>(
                               0xb0, 0xd7)(random)),
                           static_cast<char>(std::uniform_int_distribution<int>(
                               0xa1, 0xfe)(random))};
      };
      const auto characters = [&](std::size_t count) {
        std::string text;
        while (count-- > 0) text += character();
        return text;
      };
      const std::string middle = "\xd6\xd0";
      for (std::size_t at = 0; at < 64; ++at) {
        // Gives each of the 64 names a first character of its own, with lead byte B0 or B1. The
        // crafted text is made of D6 D0 alone, so it matches a name's run but not the character
        // before it.
        std::string own = {static_cast<char>(0xb0 + at / 32),
                           static_cast<char>(0xa1 + at % 32)};
        std::string run;
        // Spreads the run lengths evenly from 1 at the first name to k at the last; for k = 64
        // they are 1, 2, 3 and so on.
        for (std::size_t count = 1 + at * (k - 1) / 63; count-- > 0;)
          run += middle;
        made.names.push_back(crafted ? own + run
                                     : characters(1 + run.size() / 2));
      }
      std::string run;
      for (std::size_t count = k; count-- > 0;) run += middle;
      fill([&] { return crafted ? run : characters(k); });
      break;
    }
    case search_shape::fold_runs_apart: {
      // Two characters at the end, as many pairs as names, so that the
      // walks part at once and go on apart.
      const auto character = [](std::size_t at) {
        // Numbers 94 trail bytes under each of 40 lead bytes, so 0 to 3759 are distinct characters
        // and 3760 starts over.
        return std::string{static_cast<char>(0xb0 + at / 94 % 40),
                           static_cast<char>(0xa1 + at % 94)};
      };
      std::string run;
      for (std::size_t count = k; count-- > 0;) run += "\xd6\xd0";
      constexpr std::size_t count = 4096;
      const auto random_characters = [&](std::size_t many) {
        std::string text;
        while (many-- > 0)
          text += character(
              std::uniform_int_distribution<std::size_t>(0, 3759)(random));
        return text;
      };
      // The 4096 names are 64 times 64 pairs: at = 130 ends in characters 2 and 66. The two halves
      // use separate ranges, 0 to 63 and 64 to 127. Character 3000 opens each crafted name and is
      // absent from the crafted text, so a walk covers the whole run before it fails.
      for (std::size_t at = 0; at < count; ++at)
        made.names.push_back(
            crafted ? character(3000) + run + character(at / 64) +
                          character(64 + at % 64)
                    : random_characters(k + 3));
      fill([&] {
        const std::size_t at =
            std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        return crafted ? run + character(at / 64) + character(64 + at % 64)
                       : random_characters(k + 2);
      });
      break;
    }
    case search_shape::long_edges: {
      // Two blocks at each level that differ in their last byte, where a
      // walk from the end meets them first.
      std::vector<std::array<std::string, 2>> blocks(k);
      for (auto& level : blocks) {
        level[0] = any(14) + "a";
        level[1] = level[0].substr(0, 14) + "b";
      }
      for (std::size_t bits = 0; bits < std::size_t{1} << k; ++bits) {
        std::string name;
        for (std::size_t at = 0; at < k; ++at)
          name += blocks[at][bits >> at & 1];
        made.names.push_back(name);
      }
      if (!crafted) at_random();
      fill([&] {
        if (!crafted) return any(15 * k);
        // Every level but the first as some name has it.
        std::string bytes = blocks[0][0].substr(0, 14) + "c";
        for (std::size_t at = 1; at < k; ++at)
          bytes += blocks[at][random() & 1];
        return bytes;
      });
      break;
    }
    // The 244 names are a b before 7 to 250 letters a, while the text has no b: the run agrees
    // with each name up to its first letter.
    case search_shape::one_long_run:
      for (std::size_t length = 7; length <= 250; ++length)
        made.names.push_back("b" + std::string(length, 'a'));
      if (!crafted) at_random();
      fill([&] { return crafted ? std::string(250, 'a') : any(250); });
      break;
    case search_shape::shared_ending:
      // Here length counts the whole name with the 8-byte word, so the first name is the word
      // alone, and the crafted text does contain it.
      for (std::size_t length = 8; length <= 247; ++length)
        made.names.push_back(any(length - 8) + word);
      if (!crafted) at_random();
      fill([&] { return crafted ? word : any(8); });
      break;
    case search_shape::ends_of_one: {
      const std::string one = any(250);
      // Each name is an x and then an ending of the one string, from 250 letters down to 11, so a
      // single walk over that string passes the start of every ending.
      for (std::size_t at = 0; at < 240; ++at)
        made.names.push_back("x" + one.substr(at));
      if (!crafted) at_random();
      fill([&] { return crafted ? one : any(250); });
      break;
    }
    case search_shape::runs:
      // Every name is an ending of all the longer ones, so a piece of 300 letters ends with all
      // 240 names and a piece of 5 with five of them.
      for (std::size_t length = 1; length <= 240; ++length)
        made.names.push_back(std::string(length, 'a'));
      if (!crafted) at_random();
      fill([&] {
        const std::size_t length =
            std::uniform_int_distribution<std::size_t>(1, 300)(random);
        return crafted ? std::string(length, 'a') : any(length);
      });
      break;
    // The names are random in both forms; just the text differs. It is set directly, without fill,
    // so it has exactly file_size bytes and no ".lgo" after its pieces.
    case search_shape::dots:
      for (std::size_t at = 0; at < std::size_t{1} << k; ++at)
        made.names.push_back(any(20));
      if (crafted) {
        made.bytes.assign(file_size, '.');
      } else {
        made.bytes = letters(file_size, "abcdefghijklmnopqrstuvwxyz.");
      }
      break;
  }
  return made;
}

// Writes a search case as a client whose table names none of the models, which leaves the effect
// file to decide. Names shorter than length are padded to it, not counting ".lgo"; a length of 0
// leaves them alone.
void make_search_client(const fs::path& root, search_shape shape, bool crafted,
                        std::size_t k, std::size_t file_size,
                        std::size_t length) {
  const search_case made = make_search_case(shape, crafted, k, file_size);
  const fs::path models = effect_model_directory(root);
  fs::create_directories(models);
  std::size_t number = 0;
  for (const std::string& name : made.names) {
    std::string model = name;
    if (model.size() < length) {
      // Bytes of its own in front, which no walk from the end reaches.
      const std::string own = std::to_string(number++) + "_";
      // The name's number goes right before the name and p fills the rest: "bab_common_" at length
      // 16 with number 0 becomes "ppp0_bab_common_". If the gap is smaller than the number's text,
      // the text is cut to fit.
      model = std::string(length - model.size() -
                              std::min(own.size(), length - model.size()),
                          'p') +
              own.substr(0, length - model.size()) + model;
    }
    std::ofstream(models / (model + ".lgo"), std::ios::binary);
    // Read-only, so that a run's tries to delete them cost little beside
    // its search.
    fs::permissions(models / (model + ".lgo"),
                    fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write,
                    fs::perm_options::remove);
  }
  write_file(scene_effect_table_file(root), records({"unused_name"}));
  write_file(engine_library_file(root), "");
  write_file(effect_directory(root) / "case.eff", made.bytes);
}

// Keys use forward slashes on every host. Status follows links, so a link to a file shows the
// target's bytes and a link to a directory shows as a directory, whose contents are not listed
// because the iterator does not enter it.
std::map<std::string, std::string> read_tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Lexically: fs::relative would follow a link to what it leads to.
    const std::string name =
        entry.path().lexically_relative(root).generic_string();
    // A link whose target cannot be told (none, a loop) has no status.
    std::error_code unknown;
    const fs::file_status status = fs::status(entry.path(), unknown);
    tree[name] = unknown || !fs::exists(status) ? "<dangling link>"
                 : fs::is_directory(status)     ? "<dir>"
                 : fs::is_regular_file(status)  ? read_file(entry.path())
                                                : "<special>";
  }
  return tree;
}

std::vector<std::string> names_of(const name_list& names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// Tries it out, since a host may refuse links for want of a privilege. The target need not exist,
// and the probe directory goes away on return.
bool host_makes_links() {
  temp_directory probe;
  std::error_code refused;
  fs::create_symlink(probe.path / "a", probe.path / "b", refused);
  return !refused;
}

temp_directory::temp_directory() : temp_directory(fs::temp_directory_path()) {}

temp_directory::temp_directory(const fs::path& parent) {
  std::random_device random;
  std::uniform_int_distribution<unsigned> digit(0, 35);
  for (;;) {
    std::string name = "trimwell-";
    for (int i = 0; i < 12; ++i)
      name += "0123456789abcdefghijklmnopqrstuvwxyz"[digit(random)];
    path = parent / name;
    // False means that the directory was already there, so another name is drawn; other failures,
    // such as a missing parent, throw and end the loop.
    if (fs::create_directory(path)) return;
  }
}

temp_directory::~temp_directory() {
  // Read-only files would keep their directory on Windows.
  // A destructor must not throw, so every step takes an error code.
  std::error_code failed, ignored;
  // Two error codes are needed: failed steers the loop, while a refused permission change, as on a
  // link to nothing, goes to ignored and must not end the walk early.
  for (fs::recursive_directory_iterator entry(path, failed), end;
       !failed && entry != end; entry.increment(failed))
    fs::permissions(entry->path(), fs::perms::owner_write,
                    fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

// Turns small accented letters into capitals by taking 0x20 off, so E9 becomes C9; ASCII letters
// stay as they are. F7 is a division sign and FF has no capital in Latin-1, so both are kept. A
// byte from 80 to 9F makes the whole spelling fail. The result points into the member folded, so
// the next call on the same object overwrites it, and threads must not share one.
std::optional<std::string_view> latin1_letter_case::operator()(
    std::string_view spelling) const {
  folded.assign(spelling);
  for (char& c : folded) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte <= 0x9f) return std::nullopt;
    if (byte >= 0xe0 && byte != 0xf7 && byte != 0xff)
      c = static_cast<char>(byte - 0x20);
  }
  return folded;
}

}  // namespace trimwell::testbed
