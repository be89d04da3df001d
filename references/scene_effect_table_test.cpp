/*
 * Checks the table parser on tables built in memory, then the file reader on files in a temporary
 * directory. The parser's cases compare names, order and the cut-short flag, or expect nullopt for
 * the whole table. The reader's cases go through a test host, mostly by way of a helper that
 * copies out what they compare. The test host can also shorten reads or rewrite the file midway.
 */
#include "references/scene_effect_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "host/test_host.h"
#include "testing/fixture.h"
#include "testing/test_system.h"

namespace trimwell {
namespace {

namespace fs = std::filesystem;
using testbed::names_of;
using testbed::records;
using strings = std::vector<std::string>;

// The longest name that a field holds with its closing zero; 72 bytes without one are rejected
// further down.
const std::string name_71(71, 'n');

TEST(ParseSceneEffectTable, GivesOneBaseNamePerWholeRecord) {
  // Two records of 80 bytes after a 4-byte header make 164 bytes. With the 79-byte tail below,
  // (243 - 4) / 80 still gives 2 names, and the remainder of 79 sets the flag.
  const std::string two = records({"fx01.lgo", "fx02"});
  const struct {
    const char* what;
    std::string table;
    strings names;
    // Rows that leave this out expect a table that ends exactly at a record's end.
    bool cut_short = false;
  } cases[] = {
      {"record size 80", two, {"fx01", "fx02"}},
      {"record size 81", records({"fx01.lgo", "fx02"}, 81), {"fx01", "fx02"}},
      {"record size 4096", records({"a", "b", "c"}, 4096), {"a", "b", "c"}},
      {"a tail shorter than a record",
       two + std::string(79, '\xa5'),
       {"fx01", "fx02"},
       true},
      {"one byte past the last record", two + '\0', {"fx01", "fx02"}, true},
      {"a header alone", records({}), {}},
      {"a record size larger than the file",
       records({"fx"}, 200).substr(0, 150),
       {},
       true},
      {"an empty name", records({"", "fx"}), {"", "fx"}},
      {"bytes after the zero",
       records({std::string("fx\0old.lgo", 10)}),
       {"fx"}},
      {"a name of 71 bytes",
       records({name_71.substr(0, 67) + ".lgo"}),
       {name_71.substr(0, 67)}},
      {"71 name bytes, no dot", records({name_71}), {name_71}},
      {"repeated names",
       records({"fx.lgo", "fx.lgo", "fx.par"}),
       {"fx", "fx", "fx"}},
      {"letter case", records({"FX.lgo", "Fx.LGO"}), {"FX", "Fx"}},
      {"dots in names",
       records({"fx.old.lgo", ".lgo", "..lgo", "fx."}),
       {"fx.old", "", ".", "fx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<parsed_table> parsed =
        parse_scene_effect_table(c.table);
    // Stops here on nullopt, because the lines below dereference the result.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(names_of(parsed->names), c.names);
    EXPECT_EQ(parsed->cut_short, c.cut_short);
  }
}

// One bad field costs the whole table, even after two good records. Sizes 0 and 79 fail with a
// header alone too, while a header alone with size 80 parses, so the size is judged without any
// record.
TEST(ParseSceneEffectTable, RejectsTablesOutsideTheFormatWithoutAppending) {
  const struct {
    const char* what;
    std::string table;
  } cases[] = {
      {"an empty file", ""},
      {"a cut header", records({}).substr(0, 3)},
      {"record size 0", testbed::with_record_size(records({"fx"}), 0)},
      {"record size 0, header alone", std::string(4, '\0')},
      {"record size 79", records({"fx"}, 79)},
      {"record size 79, header alone", records({}, 79)},
      {"a name field without its zero", records({std::string(72, 'n')})},
      {"the last of many fields without its zero",
       records({"fx01", "fx02", std::string(80, 'n')}, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_scene_effect_table(c.table), std::nullopt);
  }
}

TEST(ParseSceneEffectTable, ReadsTheRecordSizeLittleEndian) {
  // 0x00000150 = 336; read the other way round it would be enormous.
  std::string table = records({"fx01", "fx02"}, 0x150);
  // Pins the bytes themselves, so that the helper and the parser cannot agree on a wrong order.
  // The explicit length keeps the zeros, at which a plain literal would end.
  ASSERT_EQ(table.substr(0, 4), std::string("\x50\x01\0\0", 4));
  const std::optional<parsed_table> parsed = parse_scene_effect_table(table);
  ASSERT_TRUE(parsed.has_value());
  // The records take 2 * 336 = 672 bytes; a parser that used only the low byte, 80, would count 8.
  EXPECT_EQ(parsed->names.size(), 2u);
}

struct reading {
  std::uint32_t record_count = 0;
  std::optional<failure> error;
  name_list names;
};

// The host and the open source file are gone when this returns, so a later case can replace the
// file. Path and cut_short are not carried over; a test that needs them must call the reader
// itself.
reading read_table(const fs::path& path) {
  reading result;
  testbed::test_system host;
  table_reading got = read_scene_effect_table(host, path.string());
  // Counted before the move below, after which the size of got.names can't be relied on.
  result.record_count = static_cast<std::uint32_t>(got.names.size());
  result.names = std::move(got.names);
  result.error = got.failed;
  EXPECT_EQ(host.output, "");
  return result;
}

class ReadSceneEffectTable : public ::testing::Test {
 protected:
  // Must stay above table, whose initializer uses its path. No table file exists until a test
  // makes one.
  testbed::temp_directory directory;
  const fs::path table = directory.path / "sceneffectinfo.bin";
};

TEST_F(ReadSceneEffectTable, CountsTheRecordsAndAppendsTheNames) {
  testbed::write_file(table, records({"fx01.lgo", "fx02", "fx01"}, 81));
  const reading got = read_table(table);
  EXPECT_EQ(got.error, std::nullopt);
  EXPECT_EQ(got.record_count, 3u);
  EXPECT_EQ(names_of(got.names), (strings{"fx01", "fx02", "fx01"}));
}

TEST_F(ReadSceneEffectTable, ReadsInShortPiecesAsWhole) {
  // Each read gives no more than a file system's page, or a few bytes.
  std::vector<std::string> spelt;
  for (int i = 0; i < 200; ++i) spelt.push_back("fx" + std::to_string(i));
  testbed::write_file(table, records(spelt));
  // The file has 4 + 200 * 80 = 16004 bytes: at least 4 reads of 4096, or 2287 of 7, which end
  // inside names. A reader that took a short read for the end of the file would lose names.
  for (const std::size_t most : {std::size_t{4096}, std::size_t{7}}) {
    SCOPED_TRACE(most);
    testbed::test_system host;
    host.most_a_read = most;
    const table_reading got = read_scene_effect_table(host, table.string());
    EXPECT_EQ(got.failed, std::nullopt);
    EXPECT_EQ(names_of(got.names), spelt);
  }
}

TEST_F(ReadSceneEffectTable, GivesEachFailureAndAppendsNothing) {
  const struct {
    const char* what;
    void (*make)(const fs::path&);
    failure_kind kind;
  } cases[] = {
      {"missing", [](const fs::path&) {}, failure_kind::cannot_open_file},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); },
       failure_kind::cannot_open_file},
      {"damaged",
       [](const fs::path& p) { testbed::write_file(p, records({"fx"}, 40)); },
       failure_kind::invalid_format},
      {"empty", [](const fs::path& p) { testbed::write_file(p, ""); },
       failure_kind::invalid_format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left; the directory would otherwise stand where the damaged file
    // is to be written.
    fs::remove_all(table);
    c.make(table);
    const reading got = read_table(table);
    EXPECT_EQ(got.error, (failure{c.kind, table.string()}));
    EXPECT_EQ(got.names.size(), 0u);
  }
}

TEST_F(ReadSceneEffectTable, ATableWrittenWhileItIsReadGivesNoNames) {
  testbed::write_file(table, records({"fx01", "fx02"}));
  // The table opens for others to write: no host keeps the writer out.
  testbed::test_system host(
      "", {{.kind = testbed::fault::rewrite, .text = "sceneffectinfo"}});
  const table_reading got = read_scene_effect_table(host, table.string());
  // Shows that the rewrite took place, so the failure below is tested against a file that did
  // change.
  EXPECT_EQ(host.rewrites, 1u);
  EXPECT_EQ(got.failed,
            (failure{failure_kind::cannot_read_file, table.string()}));
  EXPECT_EQ(got.names.size(), 0u);
}

TEST_F(ReadSceneEffectTable, APipeInPlaceOfTheTableDoesNotOpenNorWait) {
  if (!host::make_fifo(table.string()))
    GTEST_SKIP() << "the host has no named pipes";
  // No writer ever comes: an open that waited for one would never return.
  const reading got = read_table(table);
  EXPECT_EQ(got.error,
            (failure{failure_kind::cannot_open_file, table.string()}));
  EXPECT_EQ(got.names.size(), 0u);
}

TEST_F(ReadSceneEffectTable, ATableOf4GiBIsRejectedBeforeAnyAllocation) {
  // Zeros read as empty names, so the contents alone would pass as (4294967296 - 4) / 80 =
  // 53687091 whole records and a partial one. Only the size makes this table invalid.
  const std::uintmax_t size = std::uintmax_t{1} << 32;
  // A record size of 80 and then zeros: cut to 32 bits the size would be 0.
  testbed::write_file(table, records({}));
  // Takes the error in place of an exception, so that a file system without room for such a file
  // skips the test.
  std::error_code refused;
  fs::resize_file(table, size, refused);
  if (refused || fs::file_size(table) != size)
    GTEST_SKIP() << "the file system refuses a sparse 4 GiB file";
  const reading got = read_table(table);
  EXPECT_EQ(got.error, (failure{failure_kind::invalid_format, table.string()}));
  EXPECT_EQ(got.names.size(), 0u);
}

}  // namespace
}  // namespace trimwell
