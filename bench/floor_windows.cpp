// The least a run can cost on Windows: only the wide calls that the tool's
// job needs, each check through the call that makes it cheapest under
// Wine, with nothing in between. It follows the plan that floor_posix.cpp
// describes, made from the tool's own report on the same client; lines are
// written as the tool writes them to a file, ended with "\r\n", and the
// pause is the same command interpreter's. Measured under Wine 8, per
// call: a file's times (FileBasicInfo) and its length (GetFileSizeEx) a
// quarter of a microsecond each, where the one query that holds both
// takes 56; an open relative to a directory held, 0.11 ms, as by a path;
// a listing through a handle, 3.6 us an entry, where FindFirstFileW takes
// 4.2 and tells no file's identity. An effect file opens for others to
// read only, its identity asked, and its state, which the listing tells,
// is compared in the second listing; a model is deleted as itself, never
// what a link leads to: opened in its directory without following a link,
// named by the system, marked for deletion and closed; and once the
// deletes are made, one listing of their directory tells that they went.
//   floor PLAN
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  std::wstring result(
      MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(),
                      static_cast<int>(result.size()));
  return result;
}

constexpr DWORD share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_reading(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The entry of the name in the directory held, or the directory itself
// anew for the empty name.
HANDLE open_in(HANDLE directory, const std::wstring& name, ACCESS_MASK access,
               ULONG share, ULONG options) {
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<PWSTR>(name.c_str());
  object_name.Length = object_name.MaximumLength =
      static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &object_name, 0, directory, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE file = INVALID_HANDLE_VALUE;
  return NtCreateFile(&file, access, &object, &io, nullptr, 0, share, FILE_OPEN,
                      options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0) == 0
             ? file
             : INVALID_HANDLE_VALUE;
}

HANDLE open_directory(const std::wstring& path) {
  return CreateFileW(path.substr(0, path.size() - 1).c_str(),
                     FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     share_all, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Lists the directory through the handle, calling visit with each entry.
template <typename visitor>
void list(HANDLE directory, std::vector<char>& buffer, visitor visit) {
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(directory, kind, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
    kind = FileIdBothDirectoryInfo;
    for (auto* entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(buffer.data());;
         entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(
             reinterpret_cast<char*>(entry) + entry->NextEntryOffset)) {
      visit(*entry);
      if (entry->NextEntryOffset == 0) break;
    }
  }
}

// The number by which the file system knows what the handle holds.
LONGLONG identity_of(HANDLE handle) {
  IO_STATUS_BLOCK io;
  FILE_INTERNAL_INFORMATION info{};
  NtQueryInformationFile(handle, &io, &info, sizeof info,
                         FileInternalInformation);
  return info.IndexNumber.QuadPart;
}

// Whether the path leads to what the handle holds.
void look_at_path(const std::wstring& path, HANDLE held) {
  const HANDLE there =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (there == INVALID_HANDLE_VALUE) return;
  identity_of(there);
  identity_of(held);
  CloseHandle(there);
}

// The system's name of what the handle holds, into buffer.
void name_of(HANDLE handle, std::vector<char>& buffer) {
  ULONG needed = 0;
  NtQueryObject(handle, ObjectNameInformation, buffer.data(),
                static_cast<ULONG>(buffer.size()), &needed);
}

std::string read_whole(const std::wstring& path) {
  std::string bytes;
  const HANDLE file = open_reading(path);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size)) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got,
                  nullptr))
      bytes.clear();
  }
  CloseHandle(file);
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: floor PLAN\n", stderr);
    return 2;
  }
  struct step {
    char kind;
    std::string text;   // W and P: the bytes to write
    std::wstring path;  // the others
  };
  std::vector<step> steps;
  const std::string plan = read_whole(argv[1]);
  for (std::size_t at = 0; at + 1 < plan.size();) {
    const std::size_t end = plan.find('\n', at);
    if (end == std::string::npos) break;
    const char kind = plan[at];
    const std::string text = plan.substr(at + 2, end - (at + 2));
    if (kind == 'W')
      steps.push_back({kind, text + "\r\n", {}});
    else if (kind == 'P')
      steps.push_back({kind, {}, wide(text)});
    else  // as the tool passes them: as they stand
      steps.push_back({kind, {}, L"\\\\?\\" + wide(text)});
    at = end + 1;
  }

  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  static char piece[64 * 1024];
  std::vector<char> name(64 * 1024), listing(64 * 1024);
  HANDLE table = INVALID_HANDLE_VALUE;   // held from its read on
  HANDLE models = INVALID_HANDLE_VALUE;  // held from its listing on
  for (const step& s : steps) {
    switch (s.kind) {
      case 'W': {
        DWORD written = 0;
        if (!WriteFile(output, s.text.data(), static_cast<DWORD>(s.text.size()),
                       &written, nullptr))
          return 1;
        break;
      }
      case 'P':
        std::system("PAUSE");
        break;
      case 'T': {
        // Shared for writing, looked at again after its read, and by its
        // path.
        table = CreateFileW(s.path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (table == INVALID_HANDLE_VALUE) break;
        LARGE_INTEGER size;
        FILE_BASIC_INFO state;
        if (GetFileType(table) == FILE_TYPE_DISK &&
            GetFileInformationByHandleEx(table, FileBasicInfo, &state,
                                         sizeof state) &&
            GetFileSizeEx(table, &size)) {
          std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
          DWORD got = 0;
          ReadFile(table, bytes.data(), static_cast<DWORD>(bytes.size()), &got,
                   nullptr);
          GetFileInformationByHandleEx(table, FileBasicInfo, &state,
                                       sizeof state);
          GetFileSizeEx(table, &size);
          look_at_path(s.path, table);
        }
        break;
      }
      case 'C': {
        if (table == INVALID_HANDLE_VALUE) break;
        LARGE_INTEGER size;
        FILE_BASIC_INFO state;
        GetFileInformationByHandleEx(table, FileBasicInfo, &state,
                                     sizeof state);
        GetFileSizeEx(table, &size);
        look_at_path(s.path, table);
        break;
      }
      case 'L': {
        models = open_directory(s.path);
        if (models == INVALID_HANDLE_VALUE) break;
        name_of(models, name);
        list(models, listing, [](const FILE_ID_BOTH_DIR_INFO&) {});
        break;
      }
      case 'E': {
        const HANDLE directory = open_directory(s.path);
        if (directory == INVALID_HANDLE_VALUE) break;
        std::vector<LONGLONG> ids, states;
        list(directory, listing, [&](const FILE_ID_BOTH_DIR_INFO& entry) {
          ids.push_back(entry.FileId.QuadPart);
          if (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
          const HANDLE file = open_in(
              directory,
              std::wstring(entry.FileName,
                           entry.FileNameLength / sizeof(wchar_t)),
              FILE_GENERIC_READ, FILE_SHARE_READ, FILE_NON_DIRECTORY_FILE);
          if (file == INVALID_HANDLE_VALUE) return;
          // The listing tells its state; what opened must be what it
          // listed.
          DWORD got = 0;
          if (identity_of(file) == entry.FileId.QuadPart)
            while (ReadFile(file, piece, sizeof piece, &got, nullptr) &&
                   got > 0) {
            }
          CloseHandle(file);
          states.push_back(entry.ChangeTime.QuadPart ^
                           entry.LastWriteTime.QuadPart ^
                           entry.EndOfFile.QuadPart);
        });
        // Again, through a handle of its own: Wine keeps a handle's
        // listing. Each file's state must be as the first listing had it.
        const HANDLE again =
            open_in(directory, L"", FILE_LIST_DIRECTORY | SYNCHRONIZE,
                    share_all, FILE_DIRECTORY_FILE);
        if (again != INVALID_HANDLE_VALUE) {
          std::size_t at = 0;
          list(again, listing, [&](const FILE_ID_BOTH_DIR_INFO& entry) {
            if (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
            if (at < states.size() &&
                states[at] !=
                    (entry.ChangeTime.QuadPart ^ entry.LastWriteTime.QuadPart ^
                     entry.EndOfFile.QuadPart))
              std::exit(4);
            ++at;
          });
          CloseHandle(again);
        }
        look_at_path(s.path.substr(0, s.path.size() - 1), directory);
        CloseHandle(directory);
        break;
      }
      case 'R': {
        if (models == INVALID_HANDLE_VALUE) break;
        const HANDLE file =
            open_in(models, s.path.substr(s.path.find_last_of(L'\\') + 1),
                    DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all,
                    FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
        if (file == INVALID_HANDLE_VALUE) break;
        // A link the listing told is never opened: the plan names none.
        FILE_DISPOSITION_INFO dispose{TRUE};
        name_of(file, name);
        SetFileInformationByHandle(file, FileDispositionInfo, &dispose,
                                   sizeof dispose);
        CloseHandle(file);
        break;
      }
    }
  }
  if (models != INVALID_HANDLE_VALUE) {
    const HANDLE again = open_in(models, L"", FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                 share_all, FILE_DIRECTORY_FILE);
    if (again != INVALID_HANDLE_VALUE) {
      list(again, listing, [](const FILE_ID_BOTH_DIR_INFO&) {});
      CloseHandle(again);
    }
  }
  return 0;
}
