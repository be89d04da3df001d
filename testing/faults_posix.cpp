// The POSIX host's calls, failing as testing/fault_plan.h says.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "testing/fault_plan.h"

extern "C" {
// The linker's --wrap sends a call of NAME to __wrap_NAME and leaves __real_NAME for the C
// library's own. The wrappers must call these, since a plain open() here would come back to the
// wrapper.
int __real_open(const char* path, int flags, ...);
int __real_close(int descriptor);
ssize_t __real_read(int descriptor, void* buffer, size_t size);
ssize_t __real_write(int descriptor, const void* buffer, size_t size);
int __real_fstat(int descriptor, struct stat* status);
int __real_fstatat(int directory, const char* path, struct stat* status,
                   int flags);
int __real_lstat(const char* path, struct stat* status);
int __real_stat(const char* path, struct stat* status);
int __real_unlink(const char* path);
ssize_t __real_readlink(const char* path, char* buffer, size_t size);
DIR* __real_opendir(const char* path);
dirent* __real_readdir(DIR* directory);
int __real_closedir(DIR* directory);
void* __real_malloc(size_t size);
}

namespace {

using trimwell::testing::fault_plan;

// Made before main and gone after it, so that every call of the run counts.
fault_plan plan;

// Descriptors and directory streams share the plan's one key space. A descriptor of -1 becomes the
// largest key.
std::uintptr_t key(int descriptor) {
  return static_cast<std::uintptr_t>(descriptor);
}

std::uintptr_t key(const DIR* directory) {
  return reinterpret_cast<std::uintptr_t>(directory);
}

template <typename result>
result fail_with(int error, result value) {
  errno = error;
  return value;
}

}  // namespace

extern "C" {

// The mode is passed only with some flags. Fetching it when the caller gave none would be
// undefined, so it is read under O_CREAT and is otherwise 0.
int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  // Returning before the real call means that a planned failure creates or truncates nothing.
  if (plan.fails("open", path)) return fail_with(EACCES, -1);
  const int descriptor = __real_open(path, flags, mode);
  // Later calls bring only the descriptor, so its path is recorded here. A failed open has no
  // descriptor to record.
  if (descriptor >= 0) plan.opened(key(descriptor), path);
  return descriptor;
}

int __wrap_close(int descriptor) {
  // The path is looked up before the plan forgets the descriptor, and forgotten before the real
  // close, after which the system may give the same number to another open.
  const bool fail = plan.fails("close", plan.path_of(key(descriptor)));
  plan.closed(key(descriptor));
  // Linux releases the descriptor even when close reports an error.
  const int result = __real_close(descriptor);
  // EIO is set after the real close, which could otherwise overwrite errno.
  return fail ? fail_with(EIO, -1) : result;
}

// On a planned failure the buffer and the file offset stay as they were.
ssize_t __wrap_read(int descriptor, void* buffer, size_t size) {
  if (plan.fails("read", plan.path_of(key(descriptor))))
    return fail_with(EIO, ssize_t{-1});
  return __real_read(descriptor, buffer, size);
}

ssize_t __wrap_write(int descriptor, const void* buffer, size_t size) {
  if (plan.fails("write", plan.path_of(key(descriptor))))
    return fail_with(EIO, ssize_t{-1});
  return __real_write(descriptor, buffer, size);
}

int __wrap_fstat(int descriptor, struct stat* status) {
  if (plan.fails("fstat", plan.path_of(key(descriptor))))
    return fail_with(EIO, -1);
  return __real_fstat(descriptor, status);
}

int __wrap_fstatat(int directory, const char* path, struct stat* status,
                   int flags) {
  // The plan sees the path as the caller gave it, not joined to the directory it is relative to.
  if (plan.fails("fstatat", path)) return fail_with(EIO, -1);
  return __real_fstatat(directory, path, status, flags);
}

int __wrap_lstat(const char* path, struct stat* status) {
  if (plan.fails("lstat", path)) return fail_with(EIO, -1);
  return __real_lstat(path, status);
}

int __wrap_stat(const char* path, struct stat* status) {
  if (plan.fails("stat", path)) return fail_with(EIO, -1);
  return __real_stat(path, status);
}

int __wrap_unlink(const char* path) {
  if (plan.fails("unlink", path)) return fail_with(EACCES, -1);
  return __real_unlink(path);
}

ssize_t __wrap_readlink(const char* path, char* buffer, size_t size) {
  if (plan.fails("readlink", path)) return fail_with(EIO, ssize_t{-1});
  return __real_readlink(path, buffer, size);
}

DIR* __wrap_opendir(const char* path) {
  if (plan.fails("opendir", path))
    return fail_with(EACCES, static_cast<DIR*>(nullptr));
  DIR* const directory = __real_opendir(path);
  if (directory) plan.opened(key(directory), path);
  return directory;
}

// A null result also marks the end of a directory, where errno is left alone. A caller tells the
// two apart by clearing errno before the call and finding EIO after it.
dirent* __wrap_readdir(DIR* directory) {
  if (plan.fails("readdir", plan.path_of(key(directory))))
    return fail_with(EIO, static_cast<dirent*>(nullptr));
  return __real_readdir(directory);
}

// Same order as in __wrap_close: the real call frees the stream, and a later opendir may return
// the same address.
int __wrap_closedir(DIR* directory) {
  const bool fail = plan.fails("closedir", plan.path_of(key(directory)));
  plan.closed(key(directory));
  const int result = __real_closedir(directory);
  return fail ? fail_with(EIO, -1) : result;
}

// An allocation has no path, so the plan is given an empty one.
void* __wrap_malloc(size_t size) {
  if (plan.fails("malloc", "")) return fail_with(ENOMEM, nullptr);
  return __real_malloc(size);
}

}  // extern "C"
