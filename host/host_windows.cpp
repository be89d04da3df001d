#include "host/host.h"

#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace trimwell::host {

const char path_separator = '\\';

void prepare_output() {
  // Windows ends no process for writing to a closed pipe.
}

bool write_output(std::string_view bytes) {
  // The C library's descriptor of standard output, in text mode, so that
  // each '\n' goes out as "\r\n".
  while (!bytes.empty()) {
    const unsigned chunk =
        static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 20));
    const int written = _write(1, bytes.data(), chunk);
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::string> executable_path() {
  // A path that does not fit comes back cut short; ask again with more room,
  // so that a long path never turns into the name of a parent directory.
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (length == 0) return std::nullopt;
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

namespace {

HANDLE handle_of(const file& file) {
  return reinterpret_cast<HANDLE>(file.handle());
}

}  // namespace

file::~file() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<file> open_file(const std::string& path) {
  // A directory does not open without backup semantics; a pipe or a device
  // opens but is no file on a disk.
  const HANDLE handle = CreateFileA(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  file opened(reinterpret_cast<std::intptr_t>(handle));
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size))
    return std::nullopt;
  opened.set_size_at_open(static_cast<std::uint64_t>(size.QuadPart));
  return opened;
}

std::optional<std::uint64_t> file_size(const file& file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_of(file), &size) || size.QuadPart < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::size_t> read_file(const file& file, char* buffer,
                                     std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size - got, 1 << 30));
    DWORD read_now = 0;
    if (!ReadFile(handle_of(file), buffer + got, chunk, &read_now, nullptr))
      return std::nullopt;
    if (read_now == 0) break;
    got += read_now;
  }
  return got;
}

listing list_files(const std::string& directory,
                   const std::function<void(const char* name)>& visit) {
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((directory + "*.*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   error == ERROR_DIRECTORY
               ? listing::missing
               : listing::refused;
  }
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      visit(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  const listing outcome = GetLastError() == ERROR_NO_MORE_FILES
                              ? listing::complete
                              : listing::interrupted;
  FindClose(search);
  return outcome;
}

bool delete_file(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

void pause() { std::system("PAUSE"); }

}  // namespace trimwell::host
