// What Windows shows of the exe in its properties.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowsExe, CarriesItsVersionResource) {
  const std::string exe =
      (fs::path(trimwell::host::executable_path().value()).parent_path() /
       "trimwell.exe")
          .string();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << exe;
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\",
                             reinterpret_cast<void**>(&fixed), &length));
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
}

}  // namespace
