/*
 * Checks the path rules for both host styles by tables: each test loops over literal inputs beside
 * the result expected, so a new case is one more row. The paths are only strings, so no directory
 * has to exist and the Windows rows run on POSIX as well. EXPECT_EQ goes on after a mismatch, so
 * one run shows each row that fails.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace trimwell {
namespace {

TEST(ParentDirectory, CutsTheLastComponentAndKeepsARootsSeparator) {
  const struct {
    std::string_view path;
    path_style style;
    std::string_view parent;
  } cases[] = {
      {"C:\\Games\\Client\\tool.exe", path_style::windows, "C:\\Games\\Client"},
      {"D:\\tool.exe", path_style::windows, "D:\\"},
      {"C:\\a.b\\c d\\tool.exe", path_style::windows, "C:\\a.b\\c d"},
      {"\\\\?\\C:\\tool.exe", path_style::windows, "\\\\?\\C:\\"},
      {"\\\\?\\C:\\Games\\tool.exe", path_style::windows, "\\\\?\\C:\\Games"},
      {"\\\\server\\share\\tool.exe", path_style::windows, "\\\\server\\share"},
      {"\\tool.exe", path_style::windows, "\\"},
      {"/games/client/tool", path_style::posix, "/games/client"},
      {"/tool", path_style::posix, "/"},
      {"/a.b/c d/tool", path_style::posix, "/a.b/c d"},
      {"/a\\b/tool", path_style::posix, "/a\\b"},
      {"tool", path_style::posix, ""},
      {"C:\\", path_style::windows, "C:\\"},
      {"ab\\tool.exe", path_style::windows, "ab"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parent_directory(c.path, c.style), c.parent) << c.path;
  // Past the classic 260-byte limit nothing changes.
  std::string directory = "C:";
  while (directory.size() < 600) directory += "\\" + std::string(40, 'd');
  // Fifteen components of 41 bytes after C: make 617 bytes, as the loop stops at the first length
  // not below 600.
  EXPECT_EQ(parent_directory(directory + "\\tool.exe", path_style::windows),
            directory);
}

TEST(IsEntryName, OnlyANameThatReachesOneEntryByItself) {
  // No row is true for Windows alone: its rules only narrow POSIX's. Rows with a zero byte give
  // their length, as a view made from the bare literal would end at that byte. In the last row
  // 0xaf is '/' (0x2f) with the top bit set, so a check on whole words must not ignore that bit.
  const struct {
    std::string_view name;
    bool posix, windows;
  } cases[] = {
      {"fx.lgo", true, true},
      {"a.eff.", true, true},
      {"trail .lgo ", true, true},
      {"\xc3\x89.lgo", true, true},
      {"VERY~KCF.txt", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"...", true, true},
      {"..\\..\\outside\\victim.lgo", true, false},
      {"a/b", false, false},
      {std::string_view("a\0b", 3), false, false},
      {"n:x.lgo", true, false},
      {"n*x", true, false},
      {"n?x", true, false},
      {"n\"x", true, false},
      {"n<x", true, false},
      {"n>x", true, false},
      {"n|x", true, false},
      {"n\x01x", true, false},
      {"n\x1fx", true, false},
      {"n\x7fx", true, true},
      // Eight bytes at a time: each byte of a word counts, and only these.
      {"skill_thunder_fire_014988.lgo", true, true},
      {"effect_models/x.lgo", false, false},
      {"effect_x.lgo/", false, false},
      {std::string_view("effect_m\0dels.lgo", 17), false, false},
      {std::string_view("\0ffect_models.lgo", 17), false, false},
      {"\xaf\xaf\xaf\xaf\xaf\xaf\xaf\xaf\x80.lgo", true, true},
  };
  for (const auto& c : cases) {
    // The quotes make an empty name or a trailing space visible in the message.
    EXPECT_EQ(is_entry_name(c.name, path_style::posix), c.posix)
        << '"' << c.name << '"';
    EXPECT_EQ(is_entry_name(c.name, path_style::windows), c.windows)
        << '"' << c.name << '"';
  }
}

TEST(NamesEntry, OnlyTheEntryOfThatNameInThatDirectory) {
  const struct {
    std::string_view object, directory, entry;
    bool names;
  } cases[] = {
      {"\\??\\C:\\c\\fx.lgo", "\\??\\C:\\c", "fx.lgo", true},
      {"\\??\\C:\\c\\fx.lgo", "\\??\\C:\\c\\", "fx.lgo", true},
      {"\\Device\\HarddiskVolume2\\fx.lgo", "\\Device\\HarddiskVolume2\\",
       "fx.lgo", true},
      // What a link leads to lies elsewhere, or by another name.
      {"\\??\\C:\\outside\\fx.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\target.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\sub\\fx.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\cc\\fx.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\fx.lgo.x", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\FX.lgo", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\fx.lgo", "", "fx.lgo", false},
      {"", "\\??\\C:\\c", "fx.lgo", false},
      {"\\??\\C:\\c\\", "\\??\\C:\\c", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names_entry(c.object, c.directory, c.entry), c.names)
        << c.object << " " << c.directory << " " << c.entry;
}

TEST(ToVerbatimPath, TakesTheFormThatTheFileSystemReadsAsItStands) {
  // A share's two leading backslashes give way to \\?\UNC\, while a path already in the verbatim
  // form gets no second prefix but still loses its doubled separators.
  const struct {
    std::string_view path, verbatim;
  } cases[] = {
      {"C:\\Games\\a.eff.", "\\\\?\\C:\\Games\\a.eff."},
      {"C:\\Games\\model\\effect\\", "\\\\?\\C:\\Games\\model\\effect\\"},
      {"D:\\\\system\\x.dll", "\\\\?\\D:\\system\\x.dll"},
      {"\\\\server\\share\\client", "\\\\?\\UNC\\server\\share\\client"},
      {"\\\\?\\C:\\Games\\\\x", "\\\\?\\C:\\Games\\x"},
      {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
      {"Z:\\tmp\\nul", "\\\\?\\Z:\\tmp\\nul"},
      {"relative\\x", "relative\\x"},
      {"ab\\c", "ab\\c"},
      {"C:\\", "\\\\?\\C:\\"},
      {"/games/client", "/games/client"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_verbatim_path(c.path), c.verbatim);
}

}  // namespace
}  // namespace trimwell
