#include "host/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace trimwell::host {

const char path_separator = '/';

std::string executable_path() {
  // readlink cuts a long path without saying so; a result that fills the
  // buffer may be cut, so ask again with more room.
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length =
        readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) throw std::runtime_error("no executable path");
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string remove_file_spec(const std::string& path) {
  const auto last = path.find_last_of('/');
  if (last == std::string::npos) return std::string();
  return path.substr(0, last == 0 ? 1 : last);
}

bool open_for_reading(std::ifstream& stream, const std::string& path,
                      std::ios::openmode mode) {
  stream.open(path, mode);
  if (!stream.is_open()) return false;
  // Unlike Windows, POSIX opens a directory for reading.
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    stream.close();
    return false;
  }
  return true;
}

void list_files(const std::string& directory,
                const std::function<void(const char* name)>& visit) {
  struct closer {
    void operator()(DIR* dir) const { closedir(dir); }
  };
  const std::unique_ptr<DIR, closer> dir(opendir(directory.c_str()));
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    if (entry->d_type == DT_DIR) continue;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A link to a directory counts as a directory, as it does on Windows.
      struct stat status;
      if (fstatat(dirfd(dir.get()), entry->d_name, &status, 0) == 0 &&
          S_ISDIR(status.st_mode))
        continue;
    }
    visit(entry->d_name);
  }
}

bool delete_file(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return false;
  if (S_ISDIR(status.st_mode)) return false;
  // A model whose owner may not write it is protected, as a read-only file
  // is on Windows; root would otherwise delete it regardless.
  if (!S_ISLNK(status.st_mode) && !(status.st_mode & S_IWUSR)) return false;
  return unlink(path.c_str()) == 0;
}

namespace {

// Reads one byte from standard input; on a terminal one key, without Enter.
bool read_key() {
  termios saved;
  const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char key;
  ssize_t got;
  do got = read(STDIN_FILENO, &key, 1);
  while (got < 0 && errno == EINTR);
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return got == 1;
}

}  // namespace

void pause() {
  std::cout << "Press any key to continue . . . " << std::flush;
  if (read_key()) std::cout << '\n' << std::flush;
}

}  // namespace trimwell::host
