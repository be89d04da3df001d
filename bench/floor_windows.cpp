// The least a run can cost on Windows: only the wide calls that the tool's
// job needs, with nothing in between. It follows the plan that
// floor_posix.cpp describes, made from the tool's own report on the same
// client; lines are written as the tool writes them to a file, ended with
// "\r\n", and the pause is the same command interpreter's. An effect file
// opens for others to read only, and is looked at again after its reads;
// a model is deleted as itself, never what a link leads to: opened without
// following a link, named by the system, marked for deletion and closed,
// after one look at its directory's name; and once the deletes are made,
// one listing of their directory tells that they went.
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

HANDLE open_reading(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  std::vector<char> name(64 * 1024);
  bool directory_named = false;
  std::wstring deleted_in;  // the directory of the deletes, once there are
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
        // Shared for writing, and looked at again after its read.
        const HANDLE file = CreateFileW(
            s.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) break;
        LARGE_INTEGER size;
        FILE_BASIC_INFO state;
        if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
            GetFileInformationByHandleEx(file, FileBasicInfo, &state,
                                         sizeof state)) {
          std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
          DWORD got = 0;
          ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got,
                   nullptr);
          GetFileInformationByHandleEx(file, FileBasicInfo, &state,
                                       sizeof state);
          GetFileSizeEx(file, &size);
        }
        CloseHandle(file);
        break;
      }
      case 'L':
      case 'E': {
        WIN32_FIND_DATAW entry;
        const HANDLE search = FindFirstFileW((s.path + L"*.*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) break;
        do {
          if (s.kind == 'L' ||
              entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
          const HANDLE file = open_reading(s.path + entry.cFileName);
          if (file == INVALID_HANDLE_VALUE) continue;
          LARGE_INTEGER size;
          FILE_BASIC_INFO state;
          DWORD got = 0;
          if (GetFileType(file) == FILE_TYPE_DISK &&
              GetFileSizeEx(file, &size) &&
              GetFileInformationByHandleEx(file, FileBasicInfo, &state,
                                           sizeof state)) {
            while (ReadFile(file, piece, sizeof piece, &got, nullptr) &&
                   got > 0) {
            }
            GetFileInformationByHandleEx(file, FileBasicInfo, &state,
                                         sizeof state);
            GetFileSizeEx(file, &size);
          }
          CloseHandle(file);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        break;
      }
      case 'R': {
        if (!directory_named) {
          const std::wstring directory =
              s.path.substr(0, s.path.find_last_of(L'\\'));
          deleted_in = directory + L'\\';
          const HANDLE handle = CreateFileW(
              directory.c_str(), FILE_READ_ATTRIBUTES,
              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
          if (handle != INVALID_HANDLE_VALUE) {
            name_of(handle, name);
            CloseHandle(handle);
          }
          directory_named = true;
        }
        const HANDLE file = CreateFileW(
            s.path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) break;
        FILE_BASIC_INFO state;
        FILE_DISPOSITION_INFO dispose{TRUE};
        if (GetFileInformationByHandleEx(file, FileBasicInfo, &state,
                                         sizeof state)) {
          name_of(file, name);
          SetFileInformationByHandle(file, FileDispositionInfo, &dispose,
                                     sizeof dispose);
        }
        CloseHandle(file);
        break;
      }
    }
  }
  if (!deleted_in.empty()) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((deleted_in + L"*.*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      while (FindNextFileW(search, &entry)) {
      }
      FindClose(search);
    }
  }
  return 0;
}
