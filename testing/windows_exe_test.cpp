// What Windows shows of the exe in its properties.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

namespace fs = std::filesystem;

// Finds the exe through the running test's own path, keeping the folder and replacing the file
// name, so trimwell.exe must stand beside the test program. If the host cannot tell that path,
// value() throws and the calling test fails.
std::string tool_path() {
  return (fs::path(trimwell::host::make_system()->executable_path().value())
              .parent_path() /
          "trimwell.exe")
      .string();
}

TEST(WindowsExe, CarriesItsManifest) {
  // Loaded as a data file, the exe is mapped for its resources to be read, and none of its code
  // runs.
  const HMODULE exe =
      LoadLibraryExA(tool_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  const HRSRC found =
      FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const char* bytes =
      static_cast<const char*>(LockResource(LoadResource(exe, found)));
  // A resource has no terminating zero, so its size bounds the string. The copy has to be made
  // before FreeLibrary, which ends the use of the mapped bytes.
  const std::string manifest(bytes, SizeofResource(exe, found));
  FreeLibrary(exe);

  const char* const wanted[] = {
      // Never asks for elevation.
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
      // Windows 7, 8, 8.1, and 10 and 11.
      "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",
      "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",
      "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
      "<longPathAware "
      "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<"
      "/longPathAware>",
      "version=\"1.0.0.0\"",
  };
  // The search is for exact text, so even a change of spacing or attribute order in the manifest
  // fails here.
  for (const char* text : wanted)
    EXPECT_NE(manifest.find(text), std::string::npos) << text << "\n"
                                                      << manifest;
  EXPECT_EQ(manifest.find("requireAdministrator"), std::string::npos);
}

TEST(WindowsExe, CarriesItsVersionResource) {
  const std::string exe = tool_path();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << exe;
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\",
                             reinterpret_cast<void**>(&fixed), &length));
  // The high word is the major number and the low word the minor: 0x00010000 is 1.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);

  const auto text = [&](const char* key) {
    char* value = nullptr;
    UINT chars = 0;
    const std::string query = std::string("\\StringFileInfo\\040904B0\\") + key;
    if (!VerQueryValueA(info.data(), query.c_str(),
                        reinterpret_cast<void**>(&value), &chars))
      return std::string("<none>");
    return std::string(value);
  };
  EXPECT_EQ(text("ProductName"), "Trimwell");
  EXPECT_EQ(text("ProductVersion"), "1.0");
  EXPECT_EQ(text("FileVersion"), "1.0");
  EXPECT_NE(text("LegalCopyright").find("Copyright"), std::string::npos);
  // The name the copyright gives.
  EXPECT_NE(text("LegalCopyright").find(text("CompanyName")), std::string::npos)
      << text("CompanyName");
}

TEST(WindowsExe, CarriesAnIconOfItsOwn) {
  const HMODULE exe =
      LoadLibraryExA(tool_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  // The group that Explorer picks from, with a picture in each size, up
  // to the 256 pixels of its largest views, which the group writes as 0.
  const HRSRC group = FindResourceA(exe, MAKEINTRESOURCEA(1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  // A 6-byte header and five 14-byte entries make 76 bytes, so adding or dropping a picture fails
  // here.
  ASSERT_EQ(SizeofResource(exe, group), 6u + 5 * 14);
  const auto* entries =
      static_cast<const unsigned char*>(LockResource(LoadResource(exe, group)));
  std::vector<int> widths;
  // An entry's first byte is its width, read at offsets 6, 20, 34, 48 and 62.
  for (int i = 0; i < 5; ++i) widths.push_back(entries[6 + 14 * i]);
  EXPECT_EQ(widths, (std::vector<int>{16, 24, 32, 48, 0}));
  FreeLibrary(exe);
}

}  // namespace
