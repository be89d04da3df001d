// The POSIX host's system calls, in one table: the host makes every call
// through it, and a test swaps an entry to make that call fail in a way a
// real file system seldom shows (an interrupted read, a listing that
// breaks off, a refused open).
#pragma once

#include <dirent.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <memory>

#include "host/host.h"

namespace trimwell::host {

struct posix_calls {
  int (*open)(const char* path, int flags);
  int (*openat)(int directory, const char* name, int flags);
  int (*close)(int descriptor);
  ssize_t (*read)(int descriptor, void* buffer, std::size_t size);
  ssize_t (*write)(int descriptor, const void* bytes, std::size_t size);
  int (*fstat)(int descriptor, struct stat* status);
  int (*stat)(const char* path, struct stat* status);
  int (*lstat)(const char* path, struct stat* status);
  int (*fstatat)(int directory, const char* name, struct stat* status,
                 int flags);
  DIR* (*fdopendir)(int descriptor);
  void (*rewinddir)(DIR* directory);
  dirent* (*readdir)(DIR* directory);
  int (*closedir)(DIR* directory);
  int (*unlinkat)(int directory, const char* name, int flags);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  ssize_t (*getrandom)(void* buffer, std::size_t size, unsigned flags);
  int (*tcgetattr)(int descriptor, termios* settings);
  int (*tcsetattr)(int descriptor, int when, const termios* settings);
  int (*tcflush)(int descriptor, int queue);
  int (*poll)(pollfd* descriptors, nfds_t count, int milliseconds);
  int (*dirfd)(DIR* directory);
  int (*sigaction)(int signal, const struct sigaction* action,
                   struct sigaction* old);
  char* (*setlocale)(int category, const char* locale);
  char* (*nl_langinfo)(nl_item item);
};

// The system's own calls.
const posix_calls& system_calls();

// The host, making its calls through the table, which must outlive it.
std::unique_ptr<system> make_posix_system(const posix_calls& calls);

}  // namespace trimwell::host
