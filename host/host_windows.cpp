#include "host/host.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace trimwell::host {

const char path_separator = '\\';

std::string executable_path() {
  // A path that does not fit comes back cut short; ask again with more room,
  // so that a long path never turns into the name of a parent directory.
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (length == 0) throw std::runtime_error("no executable path");
    if (length < size) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string remove_file_spec(const std::string& path) {
  if (path.size() < MAX_PATH) {
    char buffer[MAX_PATH];
    path.copy(buffer, path.size());
    buffer[path.size()] = '\0';
    PathRemoveFileSpecA(buffer);
    return buffer;
  }
  // The shell function handles no more than MAX_PATH; a path that long never
  // names a drive's root directory.
  const auto last = path.find_last_of('\\');
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

bool open_for_reading(std::ifstream& stream, const std::string& path,
                      std::ios::openmode mode) {
  stream.open(path, mode);
  return stream.is_open();
}

void list_files(const std::string& directory,
                const std::function<void(const char* name)>& visit) {
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((directory + "*.*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  const std::unique_ptr<void, decltype(&FindClose)> closer(search, FindClose);
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      visit(entry.cFileName);
  } while (FindNextFileA(search, &entry));
}

bool delete_file(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

void pause() { std::system("PAUSE"); }

}  // namespace trimwell::host
