#include "host/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "common/names.h"
#include "host/posix_calls.h"

namespace trimwell::host {

const path_style native_style = path_style::posix;

const posix_calls& system_calls() {
  static const posix_calls calls = {
      .open = [](const char* path, int flags) { return ::open(path, flags); },
      .openat = [](int directory, const char* name,
                   int flags) { return ::openat(directory, name, flags); },
      .close = ::close,
      .read = ::read,
      .write = ::write,
      .fstat = ::fstat,
      .stat = ::stat,
      .lstat = ::lstat,
      .fstatat = ::fstatat,
      .fdopendir = ::fdopendir,
      .rewinddir = ::rewinddir,
      .readdir = ::readdir,
      .closedir = ::closedir,
      .unlinkat = ::unlinkat,
      .readlink = ::readlink,
      .getrandom = ::getrandom,
      .tcgetattr = ::tcgetattr,
      .tcsetattr = ::tcsetattr,
      .tcflush = ::tcflush,
      .poll = ::poll,
      .dirfd = ::dirfd,
      .sigaction = ::sigaction,
      .setlocale =
          [](int category, const char* locale) {
            return std::setlocale(category, locale);
          },
      .nl_langinfo = ::nl_langinfo,
  };
  return calls;
}

namespace {

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::int64_t nanoseconds(const timespec& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

file_state state_from(const struct stat& status) {
  return {.size = static_cast<std::uint64_t>(status.st_size),
          .written = nanoseconds(status.st_mtim),
          .changed = nanoseconds(status.st_ctim)};
}

constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The same file, as it was: a write, even one that keeps the length and
// puts the modification time back, moves the change time.
bool same_state(const struct stat& now, const struct stat& then) {
  return now.st_dev == then.st_dev && now.st_ino == then.st_ino &&
         now.st_size == then.st_size && same_time(now.st_mtim, then.st_mtim) &&
         same_time(now.st_ctim, then.st_ctim);
}

class posix_file : public readable_file {
 public:
  // The file open at the descriptor, reached by the path from the
  // directory at (AT_FDCWD for the working directory's).
  posix_file(const posix_calls& calls, int descriptor, int at, std::string path,
             const struct stat& status)
      : calls_(calls),
        descriptor_(descriptor),
        at_(at),
        path_(std::move(path)),
        status_(status) {}
  ~posix_file() override { calls_.close(descriptor_); }
  posix_file(const posix_file&) = delete;
  posix_file& operator=(const posix_file&) = delete;

  std::optional<file_state> state_at_open() const override {
    return state_from(status_);
  }

  std::uint64_t identity() const override { return status_.st_ino; }

  std::optional<std::size_t> read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = calls_.read(descriptor_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::nullopt;
    }
  }

  bool unchanged() override {
    // By the path, which a file renamed over this one would take.
    struct stat now;
    const int looked = at_ == AT_FDCWD
                           ? calls_.stat(path_.c_str(), &now)
                           : calls_.fstatat(at_, path_.c_str(), &now, 0);
    return looked == 0 && same_state(now, status_);
  }

 private:
  const posix_calls& calls_;
  int descriptor_;
  int at_;
  std::string path_;
  struct stat status_;
};

// Opens a regular file for reading by the path from the directory at.
// Without O_NONBLOCK a named pipe would wait for a writer forever.
std::unique_ptr<readable_file> open_readable(const posix_calls& calls, int at,
                                             std::string path) {
  int descriptor;
  do
    descriptor = at == AT_FDCWD ? calls.open(path.c_str(), read_flags)
                                : calls.openat(at, path.c_str(), read_flags);
  while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return nullptr;
  struct stat status;
  if (calls.fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < 0) {
    calls.close(descriptor);
    return nullptr;
  }
  return std::make_unique<posix_file>(calls, descriptor, at, std::move(path),
                                      status);
}

class posix_directory : public directory {
 public:
  // Takes the listing, and the descriptor beneath it, which it closes.
  posix_directory(const posix_calls& calls, DIR* listing)
      : calls_(calls), listing_(listing), descriptor_(calls.dirfd(listing)) {}
  ~posix_directory() override { calls_.closedir(listing_); }
  posix_directory(const posix_directory&) = delete;
  posix_directory& operator=(const posix_directory&) = delete;

  listing list(const visitor& visit) override {
    calls_.rewinddir(listing_);
    for (;;) {
      errno = 0;
      const dirent* const entry = calls_.readdir(listing_);
      if (!entry) return errno != 0 ? listing::interrupted : listing::complete;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // d_ino is no identity: on FAT, exFAT and FUSE drives it is not
      // what the file's own look gives.
      entry_kind kind;
      if (entry->d_type == DT_DIR) {
        kind = entry_kind::directory;
      } else if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
        kind = entry_kind::file;
      } else {
        // Only a look tells what a link leads to, as it opens.
        struct stat status;
        if (calls_.fstatat(descriptor_, entry->d_name, &status, 0) != 0) {
          kind = entry_kind::unknown;
        } else {
          kind = S_ISDIR(status.st_mode) ? entry_kind::directory
                                         : entry_kind::file;
        }
      }
      if (!visit({.name = name, .kind = kind, .identity = 0}))
        return listing::complete;
    }
  }

  std::unique_ptr<readable_file> open_file(std::string_view name,
                                           sharing) override {
    // No one can be shut out here: a file opened for others to read only
    // is checked with unchanged() instead.
    return open_readable(calls_, descriptor_, std::string(name));
  }

  deletion delete_file(std::string_view name) override {
    const char* const entry_name = c_name(name);
    struct stat entry {};
    if (calls_.fstatat(descriptor_, entry_name, &entry, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        S_ISDIR(entry.st_mode))
      return deletion::refused;
    struct stat target = entry;
    if (S_ISLNK(entry.st_mode) &&
        (calls_.fstatat(descriptor_, entry_name, &target, 0) != 0 ||
         S_ISDIR(target.st_mode)))
      return deletion::refused;
    // A model whose owner may not write it is protected, as a read-only
    // file is on Windows; root would otherwise delete it regardless.
    if (!(target.st_mode & S_IWUSR)) return deletion::refused;
    // The name is gone once unlink says so.
    return calls_.unlinkat(descriptor_, entry_name, 0) == 0 ? deletion::gone
                                                            : deletion::refused;
  }

  bool exists(std::string_view name) override {
    struct stat status;
    return calls_.fstatat(descriptor_, c_name(name), &status, 0) == 0;
  }

  std::optional<entry_look> look_at(std::string_view name) override {
    struct stat status;
    if (calls_.fstatat(descriptor_, c_name(name), &status, 0) != 0)
      return std::nullopt;
    return entry_look{.identity = status.st_ino, .state = state_from(status)};
  }

  bool pending_deletion(std::string_view) override {
    // An unlinked name is gone at once, however long others hold the file.
    return false;
  }

  bool stands_at(const std::string& path) override {
    struct stat held, there;
    return calls_.fstat(descriptor_, &held) == 0 &&
           calls_.stat(path.c_str(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
  }

 private:
  // The name ended by a zero, in a buffer kept across calls: no allocation
  // a delete.
  const char* c_name(std::string_view name) {
    entry_name_.assign(name);
    return entry_name_.c_str();
  }

  const posix_calls& calls_;
  DIR* listing_;
  int descriptor_;
  std::string entry_name_;
};

class posix_system : public system {
 public:
  explicit posix_system(const posix_calls& calls) : calls_(calls) {
    // A closed pipe then fails the write with EPIPE instead of ending the
    // run halfway through its deletes.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    calls_.sigaction(SIGPIPE, &ignore, nullptr);
    // The player's locale tells which bytes the terminal shows as text.
    calls_.setlocale(LC_CTYPE, "");
    output_in_utf8_ = std::strcmp(calls_.nl_langinfo(CODESET), "UTF-8") == 0;
  }

  bool output_in_utf8() override { return output_in_utf8_; }

  std::size_t printable_length(std::string_view bytes) override {
    std::mbstate_t state{};
    wchar_t character;
    const std::size_t length =
        std::mbrtowc(&character, bytes.data(), bytes.size(), &state);
    if (length == 0 || length > bytes.size()) return 0;
    return std::iswprint(static_cast<wint_t>(character)) ? length : 0;
  }

  std::optional<std::string> executable_path() override {
    // readlink cuts a long path without saying so; a result that fills the
    // buffer may be cut, so ask again with more room.
    std::string buffer(256, '\0');
    for (;;) {
      const ssize_t length =
          calls_.readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (length <= 0) return std::nullopt;
      if (static_cast<std::size_t>(length) < buffer.size()) {
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  bool exists(const std::string& path) override {
    struct stat status;
    return calls_.stat(path.c_str(), &status) == 0;
  }

  std::unique_ptr<readable_file> open_file(const std::string& path,
                                           sharing) override {
    // No one can be shut out here: a file opened for others to read only is
    // checked with unchanged() instead.
    return open_readable(calls_, AT_FDCWD, path);
  }

  opened_directory open_directory(const std::string& path) override {
    int descriptor;
    do
      descriptor = calls_.open(path.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
      // A link that leads nowhere fails as a missing folder does: look at
      // the entry itself, without the separator that would follow it.
      struct stat entry;
      const std::string itself = path.substr(0, path.size() - 1);
      const bool missing = calls_.lstat(itself.c_str(), &entry) != 0 &&
                           (errno == ENOENT || errno == ENOTDIR);
      return {nullptr, missing ? listing::missing : listing::refused};
    }
    DIR* const listing = calls_.fdopendir(descriptor);
    if (!listing) {
      calls_.close(descriptor);
      return {nullptr, listing::refused};
    }
    return {std::make_unique<posix_directory>(calls_, listing),
            listing::complete};
  }

  bool write_output(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written =
          calls_.write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  void pause() override {
    write_output("Press any key to continue . . . ");
    if (read_key()) write_output("\n");
  }

  bool fill_random(void* buffer, std::size_t size) override {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
      const ssize_t got = calls_.getrandom(bytes, size, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  std::optional<std::string_view> to_game_spelling(
      std::string_view name) override {
    if (!is_ascii(name)) return std::nullopt;
    return name;
  }

  code_page game_code_page() override { return {}; }

  std::optional<std::string_view> fold_letter_case(std::string_view) override {
    return std::nullopt;
  }

 private:
  // Reads one byte from standard input; on a terminal one key pressed from
  // now on, without Enter and without showing it: a key typed while the
  // run went on would close the window before the report is read.
  bool read_key() {
    termios saved;
    const bool terminal = calls_.tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
      calls_.tcflush(STDIN_FILENO, TCIFLUSH);
      termios raw = saved;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      calls_.tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    // Input that its parent left non-blocking has no key yet, not none:
    // wait for one.
    char key;
    ssize_t got;
    for (;;) {
      got = calls_.read(STDIN_FILENO, &key, 1);
      if (got >= 0) break;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) break;
      pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
      if (calls_.poll(&input, 1, -1) < 0 && errno != EINTR) break;
    }
    if (terminal) calls_.tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return got == 1;
  }

  const posix_calls& calls_;
  bool output_in_utf8_ = false;
};

}  // namespace

std::unique_ptr<system> make_posix_system(const posix_calls& calls) {
  return std::make_unique<posix_system>(calls);
}

std::unique_ptr<system> make_system() {
  return make_posix_system(system_calls());
}

}  // namespace trimwell::host
