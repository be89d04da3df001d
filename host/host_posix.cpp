#include "host/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace trimwell::host {

const char path_separator = '/';

void prepare_output() {
  // A closed pipe then fails the write with EPIPE instead of ending the
  // run halfway through its deletes.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool write_output(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::string> executable_path() {
  // readlink cuts a long path without saying so; a result that fills the
  // buffer may be cut, so ask again with more room.
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length =
        readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return std::nullopt;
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

file::~file() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

std::optional<file> open_file(const std::string& path) {
  // Without O_NONBLOCK a named pipe would wait for a writer forever.
  int descriptor;
  do
    descriptor =
        open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return std::nullopt;
  file opened(descriptor);
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  opened.set_size_at_open(static_cast<std::uint64_t>(status.st_size));
  return opened;
}

std::optional<std::uint64_t> file_size(const file& file) {
  struct stat status;
  if (fstat(static_cast<int>(file.handle()), &status) != 0 ||
      status.st_size < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::size_t> read_file(const file& file, char* buffer,
                                     std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read_now =
        read(static_cast<int>(file.handle()), buffer + got, size - got);
    if (read_now < 0 && errno == EINTR) continue;
    if (read_now < 0) return std::nullopt;
    if (read_now == 0) break;
    got += static_cast<std::size_t>(read_now);
  }
  return got;
}

namespace {

// What a link leads to counts; one that cannot be followed counts as a
// directory, so that nothing is done to it.
bool is_directory_entry(int directory, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat status;
  return fstatat(directory, entry.d_name, &status, 0) != 0 ||
         S_ISDIR(status.st_mode);
}

}  // namespace

listing list_files(const std::string& directory,
                   const std::function<void(const char* name)>& visit) {
  DIR* const dir = opendir(directory.c_str());
  if (!dir)
    return errno == ENOENT || errno == ENOTDIR ? listing::missing
                                               : listing::refused;
  listing outcome = listing::complete;
  for (;;) {
    errno = 0;
    const dirent* const entry = readdir(dir);
    if (!entry) {
      if (errno != 0) outcome = listing::interrupted;
      break;
    }
    if (!is_directory_entry(dirfd(dir), *entry)) visit(entry->d_name);
  }
  closedir(dir);
  return outcome;
}

bool delete_file(const std::string& path) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0 || S_ISDIR(entry.st_mode)) return false;
  struct stat target = entry;
  if (S_ISLNK(entry.st_mode) &&
      (stat(path.c_str(), &target) != 0 || S_ISDIR(target.st_mode)))
    return false;
  // A model whose owner may not write it is protected, as a read-only file
  // is on Windows; root would otherwise delete it regardless.
  if (!(target.st_mode & S_IWUSR)) return false;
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
  write_output("Press any key to continue . . . ");
  if (read_key()) write_output("\n");
}

}  // namespace trimwell::host
