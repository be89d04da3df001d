// The Windows host's answers to what Wine seldom shows: each test swaps
// calls of the table for ones that fail as Windows can.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/test_host.h"
#include "host/windows_calls.h"
#include "host/windows_text.h"
#include "testing/fixture.h"

namespace trimwell::host {
namespace {

namespace fs = std::filesystem;

// What the swapped calls do and what they saw; the calls cannot capture,
// so they share this, which each test starts afresh.
struct script {
  int failures = 0;   // calls to fail before the real ones go on
  DWORD error = 0;    // the last error of a failure
  int entries = -1;   // where set, the listing breaks off after these
  DWORD written = 0;  // where set, a write goes this far at most
  NTSTATUS status = 0;
  std::vector<std::wstring> paths;  // the paths the scripted calls took
  int opened = 0, closed = 0;       // handles
  std::string output;
  DWORD attributes = 0;      // added to what the file has
  std::wstring object_name;  // where set, the system's name of every file
};
script now;

// Fails while failures last, then lets the real call go.
bool fail_now() {
  if (now.failures == 0) return false;
  --now.failures;
  SetLastError(now.error);
  return true;
}

// Every name that a listing of the folder gives, and how it ended.
std::pair<listing, std::vector<std::string>> names_listed(directory& folder) {
  std::vector<std::string> listed;
  const listing ended = folder.list([&](const directory_entry& entry) {
    listed.emplace_back(entry.name);
    return true;
  });
  return {ended, listed};
}

// The system's NtCreateFile, counting each handle it opens.
NTSTATUS counting_opens(PHANDLE file, ACCESS_MASK access,
                        POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                        PLARGE_INTEGER allocation, ULONG attributes,
                        ULONG share, ULONG disposition, ULONG options,
                        PVOID extended, ULONG extended_size) {
  const NTSTATUS status = system_calls().NtCreateFile(
      file, access, object, io, allocation, attributes, share, disposition,
      options, extended, extended_size);
  if (status == 0) ++now.opened;
  return status;
}

class WindowsHost : public ::testing::Test {
 protected:
  WindowsHost() : calls(system_calls()) { now = script{}; }
  std::unique_ptr<system> host() { return make_windows_system(calls); }
  std::string path_of(const std::string& name) const {
    return (directory.path / name).string();
  }
  windows_calls calls;
  testbed::temp_directory directory;
};

TEST_F(WindowsHost, AModulePathPastTheClassicLimitIsTakenWhole) {
  static const std::wstring deep = L"C:\\" + std::wstring(300, L'd') + L"\\" +
                                   std::wstring(300, L'e') + L"\\trimwell.exe";
  calls.GetModuleFileNameW = [](HMODULE, LPWSTR buffer, DWORD size) -> DWORD {
    // As Windows does: as much as fits, and the size when it is cut.
    const std::size_t length = std::min<std::size_t>(deep.size(), size - 1);
    deep.copy(buffer, length);
    buffer[length] = L'\0';
    return deep.size() < size ? static_cast<DWORD>(length) : size;
  };
  EXPECT_EQ(host()->executable_path(), std::string(deep.begin(), deep.end()));
  calls.GetModuleFileNameW = [](HMODULE, LPWSTR, DWORD) -> DWORD {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  };
  EXPECT_EQ(host()->executable_path(), std::nullopt);
}

TEST_F(WindowsHost, AFileOpensOnlyAsAFileOnADiskThatIsToldWhole) {
  const std::string file = path_of("a.eff");
  testbed::write_file(file, "bytes");
  calls.CloseHandle = [](HANDLE handle) {
    ++now.closed;
    return system_calls().CloseHandle(handle);
  };
  const struct {
    const char* what;
    void (*swap)(windows_calls&);
  } cases[] = {
      {"a sharing violation",
       [](windows_calls& c) {
         c.CreateFileW = [](LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                            DWORD, HANDLE) {
           SetLastError(ERROR_SHARING_VIOLATION);
           return INVALID_HANDLE_VALUE;
         };
       }},
      {"a pipe",
       [](windows_calls& c) {
         c.GetFileType = [](HANDLE) -> DWORD { return FILE_TYPE_PIPE; };
       }},
      {"a size that cannot be told",
       [](windows_calls& c) {
         c.GetFileSizeEx = [](HANDLE, PLARGE_INTEGER) -> BOOL {
           SetLastError(ERROR_NOT_READY);
           return FALSE;
         };
       }},
      {"times that cannot be told",
       [](windows_calls& c) {
         c.GetFileInformationByHandleEx = [](HANDLE, FILE_INFO_BY_HANDLE_CLASS,
                                             LPVOID, DWORD) -> BOOL {
           SetLastError(ERROR_ACCESS_DENIED);
           return FALSE;
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    windows_calls swapped = calls;
    c.swap(swapped);
    now.closed = 0;
    EXPECT_EQ(
        make_windows_system(swapped)->open_file(file, sharing::others_may_read),
        nullptr);
    // What opened is closed again.
    EXPECT_EQ(now.closed,
              std::string_view(c.what) == "a sharing violation" ? 0 : 1);
  }
  // An entry opened in a folder held open takes its state from the
  // listing, and asks only its identity: one that cannot be told, as a
  // pipe's, is none, which no listed file has. A sharing violation opens
  // nothing. The calls are swapped once the folder is open.
  for (const bool sharing_violation : {true, false}) {
    SCOPED_TRACE(sharing_violation ? "a sharing violation" : "no identity");
    windows_calls swapped = calls;
    const std::unique_ptr<system> windows = make_windows_system(swapped);
    const std::unique_ptr<host::directory> folder =
        windows->open_directory(directory.path.string() + "\\").held;
    ASSERT_NE(folder, nullptr);
    swapped.NtCreateFile = [](PHANDLE file, ACCESS_MASK access,
                              POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                              PLARGE_INTEGER allocation, ULONG attributes,
                              ULONG share, ULONG disposition, ULONG options,
                              PVOID extended, ULONG extended_size) -> NTSTATUS {
      if (now.error == ERROR_SHARING_VIOLATION)
        return static_cast<NTSTATUS>(0xC0000043);  // sharing violation
      return system_calls().NtCreateFile(file, access, object, io, allocation,
                                         attributes, share, disposition,
                                         options, extended, extended_size);
    };
    swapped.NtQueryInformationFile =
        [](HANDLE file, PIO_STATUS_BLOCK io, PVOID info, ULONG size,
           FILE_INFORMATION_CLASS kind) -> NTSTATUS {
      if (kind == FileInternalInformation)
        return static_cast<NTSTATUS>(0xC00000BB);  // not supported
      return system_calls().NtQueryInformationFile(file, io, info, size, kind);
    };
    now.error = sharing_violation ? ERROR_SHARING_VIOLATION : 0;
    now.closed = 0;
    {
      const std::unique_ptr<readable_file> opened =
          folder->open_file("a.eff", sharing::others_may_read);
      EXPECT_EQ(opened == nullptr, sharing_violation);
      if (opened) {
        EXPECT_EQ(opened->identity(), 0u);
        EXPECT_EQ(opened->state_at_open(), std::nullopt);
        EXPECT_FALSE(opened->unchanged());
      }
    }
    EXPECT_EQ(now.closed, sharing_violation ? 0 : 1);
  }
}

TEST_F(WindowsHost, AReadThatFailsAndAFileThatChangedAreTold) {
  const std::string file = path_of("a.eff");
  testbed::write_file(file, "bytes");
  // Short reads, two bytes at most, as a pipe or a network share gives.
  calls.ReadFile = [](HANDLE handle, LPVOID buffer, DWORD size, LPDWORD got,
                      LPOVERLAPPED overlapped) -> BOOL {
    if (fail_now()) return FALSE;
    return system_calls().ReadFile(handle, buffer, std::min<DWORD>(size, 2),
                                   got, overlapped);
  };
  // Each later look at the file sees one thing moved: its state, or,
  // by its path, another file.
  calls.GetFileInformationByHandleEx = [](HANDLE file,
                                          FILE_INFO_BY_HANDLE_CLASS kind,
                                          LPVOID info, DWORD size) -> BOOL {
    if (!system_calls().GetFileInformationByHandleEx(file, kind, info, size))
      return FALSE;
    auto* basic = static_cast<FILE_BASIC_INFO*>(info);
    switch (now.entries) {
      case 0:
        basic->ChangeTime.QuadPart += 1;
        break;
      case 1:
        basic->LastWriteTime.QuadPart += 1;
        break;
      case 2:
        basic->LastAccessTime.QuadPart += 1;
        break;
      case 3:
        return FALSE;
    }
    return TRUE;
  };
  calls.GetFileSizeEx = [](HANDLE file, PLARGE_INTEGER size) -> BOOL {
    if (!system_calls().GetFileSizeEx(file, size)) return FALSE;
    if (now.entries == 4) size->QuadPart += 1;
    return TRUE;
  };
  calls.NtQueryInformationFile = [](HANDLE file, PIO_STATUS_BLOCK io,
                                    PVOID info, ULONG size,
                                    FILE_INFORMATION_CLASS kind) -> NTSTATUS {
    const NTSTATUS status =
        system_calls().NtQueryInformationFile(file, io, info, size, kind);
    if (status == 0 && kind == FileInternalInformation && now.entries == 5)
      static_cast<FILE_INTERNAL_INFORMATION*>(info)->IndexNumber.QuadPart += 1;
    if (kind == FileInternalInformation && now.entries == 7)
      return static_cast<NTSTATUS>(0xC0000002);  // not implemented
    return status;
  };
  calls.CreateFileW = [](LPCWSTR path, DWORD access, DWORD share,
                         LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD flags, HANDLE model) {
    if (now.entries == 6 && access == FILE_READ_ATTRIBUTES) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    return system_calls().CreateFileW(path, access, share, security,
                                      disposition, flags, model);
  };
  const std::unique_ptr<system> windows = host();
  const std::unique_ptr<readable_file> opened =
      windows->open_file(file, sharing::others_may_read);
  ASSERT_NE(opened, nullptr);
  char buffer[16];
  now.failures = 1;
  now.error = ERROR_NETNAME_DELETED;
  EXPECT_EQ(opened->read(buffer, sizeof buffer), std::nullopt);
  std::string bytes;
  for (std::optional<std::size_t> got;
       (got = opened->read(buffer, sizeof buffer)) && *got > 0;)
    bytes.append(buffer, *got);
  EXPECT_EQ(bytes, "bytes");
  // The access time moves with the read itself: it tells nothing.
  // Nor does a path that no longer opens, nor a file whose identity
  // cannot be told, lead to the file that was read.
  const bool unchanged[] = {false, false, true, false, false, false, false};
  now.opened = 0;
  for (now.entries = 0; now.entries < 7; ++now.entries)
    EXPECT_EQ(opened->unchanged(), unchanged[now.entries]) << now.entries;
  now.entries = -1;
  EXPECT_TRUE(opened->unchanged());
  now.entries = 7;
  const std::unique_ptr<readable_file> unknown =
      windows->open_file(file, sharing::others_may_read);
  ASSERT_NE(unknown, nullptr);
  now.entries = -1;
  EXPECT_FALSE(unknown->unchanged());
}

TEST_F(WindowsHost, AListingTellsMissingFromRefusedFromBrokenOff) {
  for (const char* name : {"a", "b", "c"})
    testbed::write_file(path_of(name), "");
  calls.CreateFileW = [](LPCWSTR path, DWORD access, DWORD share,
                         LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD flags, HANDLE model) {
    now.paths.emplace_back(path);
    if (fail_now()) return INVALID_HANDLE_VALUE;
    const HANDLE file = system_calls().CreateFileW(
        path, access, share, security, disposition, flags, model);
    if (file != INVALID_HANDLE_VALUE) ++now.opened;
    return file;
  };
  calls.FindFirstFileW = [](LPCWSTR pattern, LPWIN32_FIND_DATAW entry) {
    now.paths.emplace_back(pattern);
    // Where the folder was not found, nor is a search in it.
    if (now.error == ERROR_FILE_NOT_FOUND &&
        std::wstring_view(pattern).ends_with(L"*.*")) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE search = system_calls().FindFirstFileW(pattern, entry);
    if (search != INVALID_HANDLE_VALUE) ++now.opened;
    return search;
  };
  calls.NtCreateFile = counting_opens;
  // After the entries given, past "." and "..", the next piece fails.
  calls.GetFileInformationByHandleEx = [](HANDLE file,
                                          FILE_INFO_BY_HANDLE_CLASS kind,
                                          LPVOID info, DWORD size) -> BOOL {
    if (kind != FileIdBothDirectoryInfo &&
        kind != FileIdBothDirectoryRestartInfo)
      return system_calls().GetFileInformationByHandleEx(file, kind, info,
                                                         size);
    if (now.entries == 0) {
      SetLastError(now.error);
      return FALSE;
    }
    if (!system_calls().GetFileInformationByHandleEx(file, kind, info, size))
      return FALSE;
    for (auto* entry = static_cast<FILE_ID_BOTH_DIR_INFO*>(info);;
         entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(
             reinterpret_cast<char*>(entry) + entry->NextEntryOffset)) {
      if (now.entries > 0 && entry->FileName[0] != L'.' && --now.entries == 0)
        entry->NextEntryOffset = 0;
      if (entry->NextEntryOffset == 0) break;
    }
    return TRUE;
  };
  calls.CloseHandle = [](HANDLE handle) {
    ++now.closed;
    return system_calls().CloseHandle(handle);
  };
  calls.FindClose = [](HANDLE search) {
    ++now.closed;
    return system_calls().FindClose(search);
  };
  const struct {
    const char* what;
    const char* folder;  // beneath the test's
    int failures;        // of the folder's open
    DWORD error;
    int entries;  // listed before the listing fails
    listing outcome;
    std::size_t listed;
    std::size_t looks;  // at the path
  } cases[] = {
      {"the whole folder", "", 0, 0, -1, listing::complete, 3, 1},
      {"broken off", "", 0, ERROR_ACCESS_DENIED, 2, listing::interrupted, 2, 1},
      {"broken off at once", "", 0, ERROR_NOT_READY, 0, listing::interrupted, 0,
       1},
      {"access denied", "", 1, ERROR_ACCESS_DENIED, -1, listing::refused, 0, 1},
      {"not ready", "", 1, ERROR_NOT_READY, -1, listing::refused, 0, 1},
      // Not found, but the entry itself stands: a link that leads nowhere.
      {"a dangling link", "", 1, ERROR_PATH_NOT_FOUND, -1, listing::refused, 0,
       2},
      {"nothing there", "absent\\", 0, 0, -1, listing::missing, 0, 3},
      {"a file there", "a\\", 0, 0, -1, listing::refused, 0, 1},
      // Found by its parent's listing alone, as Wine shows a dangling link.
      {"a file that does not open", "a\\", 1, ERROR_FILE_NOT_FOUND, -1,
       listing::refused, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    now = script{};
    now.failures = c.failures;
    now.error = c.error;
    now.entries = c.entries;
    std::size_t listed = 0;
    EXPECT_EQ(list_directory(*host(), directory.path.string() + "\\" + c.folder,
                             [&](std::string_view name, entry_kind) {
                               listed += name.size() == 1;
                               return true;
                             }),
              c.outcome);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(now.closed, now.opened);
    EXPECT_EQ(now.paths.size(), c.looks);
    // Then a search in the folder, then a look at the folder itself, as
    // its parent lists it.
    if (now.paths.size() == 3) {
      EXPECT_EQ(now.paths[1], now.paths[0] + L"\\*.*");
      EXPECT_EQ(now.paths[2], now.paths[0]);
    }
  }
}

// The last entry of a piece of the listing may end at the piece's very
// end, its short name as long as it says and no longer.
std::wstring last_listed;  // the name that ends the piece

TEST_F(WindowsHost, AnEntryThatEndsAPieceOfTheListingIsListed) {
  calls.GetFileInformationByHandleEx = [](HANDLE file,
                                          FILE_INFO_BY_HANDLE_CLASS kind,
                                          LPVOID info, DWORD size) -> BOOL {
    if (kind == FileIdBothDirectoryInfo) {
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    if (kind != FileIdBothDirectoryRestartInfo)
      return system_calls().GetFileInformationByHandleEx(file, kind, info,
                                                         size);
    auto* bytes = static_cast<char*>(info);
    std::memset(bytes, 0, size);
    const std::size_t fixed = offsetof(FILE_ID_BOTH_DIR_INFO, FileName);
    const auto put = [&](std::size_t at, std::wstring_view name, DWORD next) {
      auto* entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(bytes + at);
      entry->NextEntryOffset = next;
      entry->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
      entry->FileId.QuadPart = static_cast<LONGLONG>(at + 1);
      std::memcpy(bytes + at + fixed, name.data(), entry->FileNameLength);
    };
    const std::size_t last =
        size - fixed - last_listed.size() * sizeof(wchar_t);
    put(0, L"first.eff", static_cast<DWORD>(last));
    put(last, last_listed, 0);
    return TRUE;
  };
  for (const std::wstring name : {L"m", L"m5", L"m58", L"m580", L"m5801"}) {
    last_listed = name;
    std::vector<std::string> listed;
    EXPECT_EQ(list_directory(*host(), directory.path.string() + "\\",
                             [&](std::string_view entry, entry_kind) {
                               listed.emplace_back(entry);
                               return true;
                             }),
              listing::complete);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "first.eff", std::string(name.begin(), name.end())}));
  }
}

// A listing as the system gives it, each entry with the script's
// attributes too.
BOOL listing_with_attributes(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                             LPVOID info, DWORD size) {
  if (!system_calls().GetFileInformationByHandleEx(file, kind, info, size))
    return FALSE;
  if (kind == FileIdBothDirectoryInfo || kind == FileIdBothDirectoryRestartInfo)
    for (auto* entry = static_cast<FILE_ID_BOTH_DIR_INFO*>(info);;
         entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(
             reinterpret_cast<char*>(entry) + entry->NextEntryOffset)) {
      entry->FileAttributes |= now.attributes;
      if (entry->NextEntryOffset == 0) break;
    }
  return TRUE;
}

TEST_F(WindowsHost, ADeleteMarksOnlyTheEntryItselfAndClosesIt) {
  calls.NtCreateFile = counting_opens;
  calls.CloseHandle = [](HANDLE handle) {
    ++now.closed;
    return system_calls().CloseHandle(handle);
  };
  calls.GetFileInformationByHandleEx = listing_with_attributes;
  // The first buffer too small, as for a client deep in its folders; and
  // where set, every file named elsewhere, as what a link leads to is.
  calls.NtQueryObject = [](HANDLE handle, OBJECT_INFORMATION_CLASS kind,
                           PVOID info, ULONG size, PULONG needed) -> NTSTATUS {
    now.paths.emplace_back(std::to_wstring(size));
    if (size < 4096) {
      *needed = 4096;
      return static_cast<NTSTATUS>(0xC0000004);  // info length mismatch
    }
    // Where set, the system cannot name the file, whatever the room.
    if (now.status != 0 && !now.object_name.empty()) {
      *needed = size;
      return now.status;
    }
    const NTSTATUS status =
        system_calls().NtQueryObject(handle, kind, info, size, needed);
    if (status == 0 && !now.object_name.empty()) {
      auto* name = static_cast<UNICODE_STRING*>(info);
      const std::wstring old(name->Buffer, name->Length / sizeof(wchar_t));
      if (old.find(L"fx.lgo") != std::wstring::npos) {
        const std::wstring moved =
            old.substr(0, old.rfind(L'\\') + 1) + now.object_name;
        moved.copy(name->Buffer, moved.size());
        name->Length = static_cast<USHORT>(moved.size() * sizeof(wchar_t));
      }
    }
    return status;
  };
  calls.SetFileInformationByHandle = [](HANDLE file,
                                        FILE_INFO_BY_HANDLE_CLASS kind,
                                        LPVOID info, DWORD size) -> BOOL {
    if (fail_now()) return FALSE;
    return system_calls().SetFileInformationByHandle(file, kind, info, size);
  };
  const struct {
    const char* what;
    void (*arrange)();
    deletion result;
  } cases[] = {
      {"a model", [] {}, deletion::marked},
      {"listed as a reparse point, as Windows marks a link",
       [] { now.attributes = FILE_ATTRIBUTE_REPARSE_POINT; },
       deletion::refused},
      {"a file the system names elsewhere, as Wine names a link's target",
       [] { now.object_name = L"target.lgo"; }, deletion::refused},
      {"a file the system cannot name",
       [] {
         now.object_name = L"-";
         now.status = static_cast<NTSTATUS>(0xC0000022);  // access denied
       },
       deletion::refused},
      {"a mark that is refused",
       [] {
         now.failures = 1;
         now.error = ERROR_ACCESS_DENIED;
       },
       deletion::refused},
  };
  const std::string model = path_of("fx.lgo");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testbed::write_file(model, "model");
    now = script{};
    c.arrange();
    {
      const std::unique_ptr<system> windows = host();
      const std::unique_ptr<host::directory> folder =
          windows->open_directory(directory.path.string() + "\\").held;
      ASSERT_NE(folder, nullptr);
      ASSERT_EQ(folder->list([](const directory_entry&) { return true; }),
                listing::complete);
      now.opened = now.closed = 0;
      EXPECT_EQ(folder->delete_file("fx.lgo"), c.result);
    }
    EXPECT_EQ(fs::exists(model), c.result != deletion::marked);
    // The model's handle and the folder's.
    EXPECT_EQ(now.closed, now.opened + 1);
    // The name's buffer grew to what the system asked for; a listed
    // reparse point is refused before anything opens.
    if (now.attributes) {
      EXPECT_EQ(now.opened, 0);
      continue;
    }
    ASSERT_GE(now.paths.size(), 2u);
    EXPECT_EQ(now.paths.back(), L"4096");
  }
}

TEST_F(WindowsHost, NoModelListedAsALinkGoesWhateverOrderTheyAreListedIn) {
  // As Windows lists links: each entry a reparse point. Wine marks no Unix
  // link so, and lists in the order the Unix side keeps.
  calls.GetFileInformationByHandleEx = listing_with_attributes;
  now.attributes = FILE_ATTRIBUTE_REPARSE_POINT;
  std::vector<std::string> names = {"a.lgo", "B.lgo", "_c.lgo", "d.lgo"};
  for (int i = 0; i < 16; ++i)
    names.push_back(std::to_string(i * 7919) + ".lgo");
  for (const std::string& name : names) testbed::write_file(path_of(name), "m");
  const std::unique_ptr<system> windows = host();
  const std::unique_ptr<host::directory> folder =
      windows->open_directory(directory.path.string() + "\\").held;
  ASSERT_NE(folder, nullptr);
  const auto [ended, listed] = names_listed(*folder);
  ASSERT_EQ(ended, listing::complete);
  EXPECT_EQ(listed.size(), names.size());
  for (const std::string& name : listed) {
    EXPECT_EQ(folder->delete_file(name), deletion::refused) << name;
    EXPECT_TRUE(fs::exists(path_of(name))) << name;
  }
}

TEST_F(WindowsHost, OnlyAFileMarkedAndHeldElsewhereIsPendingDeletion) {
  const std::string file = path_of("fx.lgo");
  testbed::write_file(file, "model");
  calls.NtCreateFile = [](PHANDLE file, ACCESS_MASK access,
                          POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                          PLARGE_INTEGER allocation, ULONG attributes,
                          ULONG share, ULONG disposition, ULONG options,
                          PVOID extended, ULONG extended_size) -> NTSTATUS {
    if (now.failures > 0) {
      --now.failures;
      return now.status;
    }
    return system_calls().NtCreateFile(file, access, object, io, allocation,
                                       attributes, share, disposition, options,
                                       extended, extended_size);
  };
  calls.GetFileInformationByHandleEx = [](HANDLE file,
                                          FILE_INFO_BY_HANDLE_CLASS kind,
                                          LPVOID info, DWORD size) -> BOOL {
    if (!system_calls().GetFileInformationByHandleEx(file, kind, info, size))
      return FALSE;
    if (kind == FileStandardInfo && now.attributes)
      static_cast<FILE_STANDARD_INFO*>(info)->DeletePending = TRUE;
    return TRUE;
  };
  const struct {
    const char* what;
    int failures;
    NTSTATUS status;
    DWORD pending;
    bool result;
  } cases[] = {
      {"a file that stands", 0, 0, 0, false},
      {"one that opens marked", 0, 0, 1, true},
      {"one that does not open, being marked", 1,
       static_cast<NTSTATUS>(0xC0000056), 0, true},
      {"one that does not open for another reason", 1,
       static_cast<NTSTATUS>(0xC0000022), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    now = script{};
    now.failures = c.failures;
    now.error = ERROR_ACCESS_DENIED;
    now.status = c.status;
    now.attributes = c.pending;
    const std::unique_ptr<system> windows = host();
    const std::unique_ptr<host::directory> folder =
        windows->open_directory(directory.path.string() + "\\").held;
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->pending_deletion("fx.lgo"), c.result);
  }
}

TEST_F(WindowsHost, ALongTextGoesToAConsoleInPiecesThatEveryConsoleTakes) {
  calls.GetConsoleMode = [](HANDLE, LPDWORD mode) -> BOOL {
    *mode = 0;
    return TRUE;
  };
  // An older console refuses a write past its buffer; a quarter of it is
  // what every console takes.
  calls.WriteConsoleW = [](HANDLE, const VOID* text, DWORD size,
                           LPDWORD written, LPVOID) -> BOOL {
    if (size > 16384) return FALSE;
    const auto* wide = static_cast<const wchar_t*>(text);
    for (DWORD i = 0; i < size; ++i) now.output += static_cast<char>(wide[i]);
    *written = size;
    return TRUE;
  };
  now = script{};
  const std::string line = std::string(40000, 'a') + "\n";
  EXPECT_TRUE(host()->write_output(line));
  EXPECT_EQ(now.output, std::string(40000, 'a') + "\r\n");
}

TEST_F(WindowsHost, WritesAllOrSaysItDidNot) {
  calls.GetConsoleMode = [](HANDLE, LPDWORD mode) -> BOOL {
    *mode = 0;
    return now.attributes != 0;  // here: whether the output is a console
  };
  calls.WriteConsoleW = [](HANDLE, const VOID* text, DWORD size,
                           LPDWORD written, LPVOID) -> BOOL {
    if (fail_now()) return FALSE;
    const DWORD part = now.written ? std::min(size, now.written) : size;
    const auto* wide = static_cast<const wchar_t*>(text);
    for (DWORD i = 0; i < part; ++i) now.output += static_cast<char>(wide[i]);
    *written = part;
    return TRUE;
  };
  calls.WriteFile = [](HANDLE, LPCVOID bytes, DWORD size, LPDWORD written,
                       LPOVERLAPPED) -> BOOL {
    if (fail_now()) return FALSE;
    const DWORD part = now.written ? std::min(size, now.written) : size;
    now.output.append(static_cast<const char*>(bytes), part);
    *written = part;
    return TRUE;
  };
  // A write that takes nothing is no write.
  windows_calls nothing = calls;
  nothing.WriteConsoleW = [](HANDLE, const VOID*, DWORD, LPDWORD written,
                             LPVOID) -> BOOL {
    *written = 0;
    return TRUE;
  };
  nothing.WriteFile = [](HANDLE, LPCVOID, DWORD, LPDWORD written,
                         LPOVERLAPPED) -> BOOL {
    *written = 0;
    return TRUE;
  };
  for (const bool console : {false, true}) {
    SCOPED_TRACE(console ? "a console" : "a file");
    now = script{};
    now.attributes = console;
    // Three characters at a time, or one: the line goes out whole all the
    // same.
    for (const DWORD at_a_time : {3u, 1u}) {
      now.output.clear();
      now.written = at_a_time;
      EXPECT_TRUE(host()->write_output("a line\n"));
      EXPECT_EQ(now.output, "a line\r\n");
    }
    EXPECT_FALSE(make_windows_system(nothing)->write_output("x\n"));
    now.failures = 1;
    now.error = ERROR_NO_DATA;
    EXPECT_FALSE(host()->write_output("x\n"));
  }
}

TEST_F(WindowsHost, ThePauseDropsKeysTypedAheadOnAConsoleOnly) {
  calls.GetConsoleMode = [](HANDLE handle, LPDWORD mode) -> BOOL {
    *mode = 0;
    return handle == GetStdHandle(STD_INPUT_HANDLE) && now.attributes;
  };
  calls.WaitForSingleObject = [](HANDLE, DWORD) -> DWORD {
    now.output += 'w';
    return WAIT_TIMEOUT;
  };
  calls.FlushConsoleInputBuffer = [](HANDLE) -> BOOL {
    now.output += 'f';
    return TRUE;
  };
  calls.system = [](const char* command) {
    now.output += std::string(" ") + command;
    return 0;
  };
  now.attributes = 1;
  host()->pause();
  // Each drop after a wait: Wine's console takes keys in only then.
  EXPECT_EQ(now.output, "wfwfwf PAUSE");
  now = script{};
  host()->pause();
  EXPECT_EQ(now.output, " PAUSE");
}

TEST_F(WindowsHost, NamesThatTheCodePageCannotHoldHaveNoSpellingOrFold) {
  const std::unique_ptr<system> windows = host();
  EXPECT_EQ(windows->to_game_spelling("fx01"), "fx01");
  // A name that cannot be taken from UTF-8 has no spelling, nor a
  // spelling from the code page a fold.
  windows_calls unspelt = calls;
  unspelt.MultiByteToWideChar = [](UINT, DWORD, LPCCH, int, LPWSTR,
                                   int) -> int {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  };
  EXPECT_EQ(make_windows_system(unspelt)->to_game_spelling("\xc3\xa9"),
            std::nullopt);
  EXPECT_EQ(make_windows_system(unspelt)->fold_letter_case("\xe9"),
            std::nullopt);
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are code page 1252's";
  // Ā has no form in code page 1252, and no look-alike stands for it.
  EXPECT_EQ(windows->to_game_spelling("\xc4\x80"), std::nullopt);
  EXPECT_EQ(windows->to_game_spelling("\xc3\xa9"), "\xe9");
  windows_calls replaced = calls;
  replaced.WideCharToMultiByte = [](UINT code_page, DWORD flags, LPCWCH wide,
                                    int size, LPSTR text, int length,
                                    LPCCH fallback, LPBOOL used) -> int {
    const int got = system_calls().WideCharToMultiByte(
        code_page, flags, wide, size, text, length, fallback, used);
    if (used) *used = TRUE;
    return got;
  };
  EXPECT_EQ(make_windows_system(replaced)->to_game_spelling("\xc3\xa9"),
            std::nullopt);
  // A look-alike that the conversion does not own up to: only the way
  // back tells.
  windows_calls look_alike = calls;
  look_alike.WideCharToMultiByte = [](UINT code_page, DWORD flags, LPCWCH wide,
                                      int size, LPSTR text, int length,
                                      LPCCH fallback, LPBOOL used) -> int {
    if (code_page != CP_ACP)
      return system_calls().WideCharToMultiByte(code_page, flags, wide, size,
                                                text, length, fallback, used);
    if (used) *used = FALSE;
    if (text)
      for (int i = 0; i < size && i < length; ++i)
        text[i] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : 'e';
    return size;
  };
  EXPECT_EQ(make_windows_system(look_alike)->to_game_spelling("\xc3\xa9"),
            std::nullopt);
  windows_calls upper = calls;
  upper.RtlUpcaseUnicodeChar = [](WCHAR c) -> WCHAR {
    return c == L'x' ? L'Y' : c;
  };
  EXPECT_EQ(make_windows_system(upper)->fold_letter_case("\xe9x"), "\xc3\xa9Y");
}

TEST(WindowsText, AConversionWhoseSecondCallFailsGivesNothing) {
  // The first call sizes the text, the second fills it: one that fills
  // less than it sized, or nothing, leaves text that is no conversion.
  static int calls_made;
  windows_calls calls = system_calls();
  calls.MultiByteToWideChar = [](UINT code_page, DWORD flags, LPCCH text,
                                 int size, LPWSTR wide, int length) -> int {
    if (++calls_made == 2) return 0;
    return system_calls().MultiByteToWideChar(code_page, flags, text, size,
                                              wide, length);
  };
  calls.WideCharToMultiByte = [](UINT code_page, DWORD flags, LPCWCH wide,
                                 int size, LPSTR text, int length,
                                 LPCCH fallback, LPBOOL used) -> int {
    if (++calls_made == 2) return 0;
    return system_calls().WideCharToMultiByte(code_page, flags, wide, size,
                                              text, length, fallback, used);
  };
  const windows_text text(calls);
  calls_made = 0;
  EXPECT_EQ(text.to_wide("\xc3\xa9"), std::nullopt);
  calls_made = 0;
  EXPECT_EQ(text.to_utf8(L"\u00e9"), std::nullopt);
  calls_made = 0;
  EXPECT_EQ(text.to_ansi(L"\u00e9"), std::nullopt);
  // And each as it is when both calls go through.
  calls_made = 10;
  EXPECT_EQ(text.to_wide("\xc3\xa9"), std::wstring(L"\u00e9"));
  EXPECT_EQ(text.to_utf8(L"\u00e9"), "\xc3\xa9");
}

TEST_F(WindowsHost, NamesOutsideAsciiConvertExactlyAsWindowsAllows) {
  // Windows refuses UTF-8 conversions with other flags, or a default
  // character; Wine lets them pass.
  calls.MultiByteToWideChar = [](UINT code_page, DWORD flags, LPCCH text,
                                 int size, LPWSTR wide, int length) -> int {
    if (code_page == CP_UTF8 && (flags & ~MB_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    return system_calls().MultiByteToWideChar(code_page, flags, text, size,
                                              wide, length);
  };
  calls.WideCharToMultiByte = [](UINT code_page, DWORD flags, LPCWCH wide,
                                 int size, LPSTR text, int length,
                                 LPCCH fallback, LPBOOL used) -> int {
    if (code_page == CP_UTF8 &&
        ((flags & ~WC_ERR_INVALID_CHARS) != 0 || fallback || used)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return system_calls().WideCharToMultiByte(code_page, flags, wide, size,
                                              text, length, fallback, used);
  };
  // U+0080 is the first character past ASCII; é, and a CJK one.
  const std::u8string folder = directory.path.u8string();
  const std::string in(folder.begin(), folder.end());
  const std::unique_ptr<system> windows = host();
  for (const std::string name :
       {"\xc2\x80x.lgo", "\xc3\xa9.lgo", "\xe5\x98\xb0.lgo"}) {
    SCOPED_TRACE(name);
    const std::string path = in + "\\" + name;
    std::ofstream(to_path(path)) << "model";
    EXPECT_TRUE(windows->exists(path));
    std::vector<std::string> listed;
    EXPECT_EQ(list_directory(*windows, in + "\\",
                             [&](std::string_view entry, entry_kind) {
                               listed.emplace_back(entry);
                               return true;
                             }),
              listing::complete);
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end());
    fs::remove(to_path(path));
  }
}

TEST_F(WindowsHost, NoRandomBytesIsTold) {
  calls.BCryptGenRandom = [](BCRYPT_ALG_HANDLE, PUCHAR, ULONG,
                             ULONG) -> NTSTATUS {
    return static_cast<NTSTATUS>(0xC0000001);
  };
  char bytes[8];
  EXPECT_FALSE(host()->fill_random(bytes, sizeof bytes));
  EXPECT_TRUE(make_windows_system(system_calls())->fill_random(bytes, 8));
}

}  // namespace
}  // namespace trimwell::host

namespace trimwell::host {
namespace {

// Windows takes for UTF-8, also as the ANSI code page, no flag but
// WC_ERR_INVALID_CHARS and neither a default character nor its flag; Wine
// takes more. The swapped calls refuse as Windows does.
int strict_to_multi_byte(UINT code_page, DWORD flags, LPCWCH wide, int size,
                         LPSTR text, int length, LPCCH fallback,
                         LPBOOL used_fallback) {
  if (code_page == CP_ACP) code_page = CP_UTF8;
  if (code_page == CP_UTF8 &&
      ((flags & ~WC_ERR_INVALID_CHARS) != 0 || fallback || used_fallback)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return system_calls().WideCharToMultiByte(code_page, flags, wide, size, text,
                                            length, fallback, used_fallback);
}

int utf8_to_wide(UINT code_page, DWORD flags, LPCCH text, int size, LPWSTR wide,
                 int length) {
  if (code_page == CP_ACP) code_page = CP_UTF8;
  if (code_page == CP_UTF8 && (flags & ~MB_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return system_calls().MultiByteToWideChar(code_page, flags, text, size, wide,
                                            length);
}

// Windows takes no object attribute that it does not define, and the tool
// asks for none: an inheritable handle would reach the pause's command
// interpreter.
NTSTATUS no_object_attributes(PHANDLE file, ACCESS_MASK access,
                              POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                              PLARGE_INTEGER allocation, ULONG attributes,
                              ULONG share, ULONG disposition, ULONG options,
                              PVOID extended, ULONG extended_size) {
  if (object->Attributes != 0)
    return static_cast<NTSTATUS>(0xC000000D);  // invalid parameter
  return system_calls().NtCreateFile(file, access, object, io, allocation,
                                     attributes, share, disposition, options,
                                     extended, extended_size);
}

// The code page that the ANSI one stands for, in the tests below.
UINT standing_for = CP_ACP;

// A run of bytes folds as its characters do one by one, the characters
// taken apart as the host's code page tells: so the effect search, which
// folds a character at a time, folds as the file system matches names.
TEST(WindowsText, FoldsARunAsItsCharactersOneByOne) {
  windows_calls calls = system_calls();
  calls.GetACP = [] { return standing_for; };
  calls.GetCPInfo = [](UINT, LPCPINFO info) {
    return system_calls().GetCPInfo(standing_for, info);
  };
  calls.MultiByteToWideChar = [](UINT code_page, DWORD flags, LPCCH text,
                                 int size, LPWSTR wide, int length) {
    return system_calls().MultiByteToWideChar(
        code_page == CP_ACP ? standing_for : code_page, flags, text, size, wide,
        length);
  };
  std::mt19937 random(5);
  for (const UINT page : {1252u, 1251u, 932u, 936u, 949u, 950u, 65001u}) {
    SCOPED_TRACE(page);
    standing_for = page;
    const std::unique_ptr<system> windows = make_windows_system(calls);
    const code_page shape = windows->game_code_page();
    EXPECT_EQ(shape.shape, page == 65001 ? code_page::kind::utf8
                           : page >= 932 && page <= 950
                               ? code_page::kind::double_byte
                               : code_page::kind::single_byte);
    // The pair of zeros ends the ranges of lead bytes: none is a lead.
    EXPECT_FALSE(shape.lead_bytes[0]);
    for (int round = 0; round < 200; ++round) {
      std::string run;
      if (page == 65001) {
        // Well-formed UTF-8, bytes that begin no character, and a lead
        // byte before a continuation that no character has there.
        static const char* const pieces[] = {
            "a",        "\xc3\xa9",         "\xd0\xb6", "\xe4\xb8\xad",
            "\xc9\x90", "\xf0\x9f\x98\x80", "\x80",     "\xbf",
            "Z",        "\xe2\x82",         "\xe0\x80", "\xed\xa0",
            "\xf0\x8f", "\xf4\x90"};
        for (int at = 0; at < 6; ++at) run += pieces[random() % 14];
        // Wine makes one U+FFFD of all that is left after a lead byte of
        // four that the bytes end before: a name never ends so, as
        // ".lgo" follows it.
        run += "xyz";
      } else {
        for (int at = 0; at < 8; ++at)
          run += static_cast<char>(1 + random() % 255);
      }
      // Taken apart by one rule or the other, as Windows and Wine do.
      std::string one_by_one[2];
      for (const bool wine : {false, true})
        for (std::string_view rest = run; !rest.empty();) {
          const std::size_t length = wine ? wine_character_length(shape, rest)
                                          : character_length(shape, rest);
          const std::optional<std::string_view> folded =
              windows->fold_letter_case(rest.substr(0, length));
          ASSERT_TRUE(folded.has_value());
          one_by_one[wine] += *folded;
          rest.remove_prefix(length);
        }
      const std::optional<std::string_view> whole =
          windows->fold_letter_case(run);
      ASSERT_TRUE(whole.has_value());
      EXPECT_TRUE(*whole == one_by_one[0] || *whole == one_by_one[1])
          << testing::PrintToString(run);
    }
  }
}

TEST(WindowsText, UnderUtf8AsTheCodePageAsksOnlyWhatWindowsAllows) {
  windows_calls calls = system_calls();
  calls.GetACP = [] { return static_cast<UINT>(CP_UTF8); };
  calls.WideCharToMultiByte = strict_to_multi_byte;
  calls.MultiByteToWideChar = utf8_to_wide;
  calls.GetConsoleMode = [](HANDLE, LPDWORD) -> BOOL { return FALSE; };
  calls.WriteFile = [](HANDLE, LPCVOID bytes, DWORD size, LPDWORD written,
                       LPOVERLAPPED) -> BOOL {
    now.output.append(static_cast<const char*>(bytes), size);
    *written = size;
    return TRUE;
  };
  now = script{};
  const std::unique_ptr<system> windows = make_windows_system(calls);
  const std::string name = "\xd1\x8d\xd1\x84\xd1\x84\xd0\xb5\xd0\xba\xd1\x82";
  EXPECT_EQ(windows->to_game_spelling(name), name);
  EXPECT_EQ(windows->fold_letter_case("\xc9\x90"), "\xe2\xb1\xaf");
  EXPECT_TRUE(windows->write_output("Reading file: " + name + "\n"));
  EXPECT_EQ(now.output, "Reading file: " + name + "\r\n");
}

// A folder held, and the files named outside ASCII in it, under UTF-8 as
// the code page and with calls that refuse what Windows refuses: each is
// listed, opened, looked at and deleted by its name.
TEST(WindowsText, AFolderHeldWorksByNamesOutsideAsciiAsWindowsAllows) {
  windows_calls calls = system_calls();
  calls.GetACP = [] { return static_cast<UINT>(CP_UTF8); };
  calls.WideCharToMultiByte = strict_to_multi_byte;
  calls.MultiByteToWideChar = utf8_to_wide;
  calls.NtCreateFile = no_object_attributes;
  testbed::temp_directory top;
  const std::string name =
      "\xd1\x8d\xd1\x84\xd1\x84\xd0\xb5\xd0\xba\xd1\x82.lgo";
  const std::u8string folder_name = top.path.u8string();
  const std::string folder(folder_name.begin(), folder_name.end());
  testbed::write_file(to_path(folder + "\\" + name), "model");
  const std::unique_ptr<system> windows = make_windows_system(calls);
  const std::unique_ptr<directory> held =
      windows->open_directory(folder + "\\").held;
  ASSERT_NE(held, nullptr);
  const auto [ended, listed] = names_listed(*held);
  EXPECT_EQ(ended, listing::complete);
  EXPECT_EQ(listed, std::vector<std::string>{name});
  EXPECT_NE(held->open_file(name, sharing::others_may_read), nullptr);
  EXPECT_TRUE(held->exists(name));
  EXPECT_NE(held->look_at(name), std::nullopt);
  EXPECT_EQ(held->delete_file(name), deletion::marked);
  EXPECT_FALSE(held->exists(name));
}

}  // namespace
}  // namespace trimwell::host

namespace trimwell::host {
namespace {

// The folder held stands at its path only while the path leads to it; no
// entry has the empty name, which would open the folder itself.
TEST(WindowsFolder, StandsAtItsPathOnlyWhileThePathLeadsToIt) {
  testbed::temp_directory top;
  fs::create_directories(top.path / "effect");
  testbed::write_file(top.path / "effect" / "a.eff", "bytes");
  windows_calls calls = system_calls();
  const std::unique_ptr<system> windows = make_windows_system(calls);
  const std::string path = (top.path / "effect").string() + "\\";
  const std::unique_ptr<directory> folder = windows->open_directory(path).held;
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->stands_at(path));
  EXPECT_FALSE(
      folder->stands_at((top.path / "effect" / "a.eff").string() + "\\"));
  EXPECT_FALSE(folder->exists(""));
  EXPECT_TRUE(folder->exists("a.eff"));
  // A path that no longer opens leads to nothing.
  calls.CreateFileW = [](LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                         DWORD, HANDLE) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  };
  EXPECT_FALSE(folder->stands_at(path));
}

}  // namespace
}  // namespace trimwell::host
