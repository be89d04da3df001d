// Makes the host's calls fail on demand, for the fault tests. Linked with
// -Wl,--wrap for every call named below, so that the tool's own calls come
// here first; the shipped tool is linked without it and pays nothing.
//
// TRIMWELL_FAULTS holds rules, separated by commas: KIND[@TEXT]:N fails the
// Nth call of that kind, KIND[@TEXT]:N+ that call and every later one. With
// @TEXT only calls on a path that holds TEXT count; a call on an open file
// or directory counts with the path it was opened by. The failed call sets
// errno as the host would for such a failure.
// TRIMWELL_FAULT_COUNTS names a file that gets, at exit, a line "KIND N"
// for each kind: how many calls the run made.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" {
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

struct rule {
  std::string kind;
  std::string text;  // empty: any call of the kind
  unsigned call = 0;
  bool onward = false;
  unsigned seen = 0;
};

struct fault_plan {
  std::vector<rule> rules;
  std::map<std::string, unsigned> counts;
  std::map<int, std::string> files;            // open descriptors' paths
  std::map<const DIR*, std::string> listings;  // open directories' paths

  fault_plan() {
    const char* text = std::getenv("TRIMWELL_FAULTS");
    std::string rules_text = text ? text : "";
    for (std::size_t at = 0; at < rules_text.size();) {
      std::size_t end = rules_text.find(',', at);
      if (end == std::string::npos) end = rules_text.size();
      const std::string item = rules_text.substr(at, end - at);
      at = end + 1;
      const std::size_t colon = item.rfind(':');
      if (colon == std::string::npos) continue;
      rule r;
      r.kind = item.substr(0, colon);
      if (const std::size_t sign = r.kind.find('@');
          sign != std::string::npos) {
        r.text = r.kind.substr(sign + 1);
        r.kind.resize(sign);
      }
      r.call = static_cast<unsigned>(
          std::strtoul(item.c_str() + colon + 1, nullptr, 10));
      r.onward = item.back() == '+';
      rules.push_back(r);
    }
  }

  ~fault_plan() {
    const char* path = std::getenv("TRIMWELL_FAULT_COUNTS");
    if (!path) return;
    const int file = __real_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return;
    for (const auto& [kind, count] : counts) {
      const std::string line = kind + " " + std::to_string(count) + "\n";
      if (__real_write(file, line.data(), line.size()) < 0) break;
    }
    __real_close(file);
  }

  // Counts the call; true when it is to fail.
  bool fails(const char* kind, const std::string& path) {
    ++counts[kind];
    bool fail = false;
    for (rule& r : rules) {
      if (r.kind != kind) continue;
      if (!r.text.empty() && path.find(r.text) == std::string::npos) continue;
      ++r.seen;
      fail |= r.seen == r.call || (r.onward && r.seen > r.call);
    }
    return fail;
  }

  std::string file_path(int descriptor) const {
    const auto found = files.find(descriptor);
    return found == files.end() ? std::string() : found->second;
  }
};

// Made before main and gone after it, so that every call of the run counts.
fault_plan plan;

template <typename result>
result fail_with(int error, result value) {
  errno = error;
  return value;
}

}  // namespace

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (plan.fails("open", path)) return fail_with(EACCES, -1);
  const int descriptor = __real_open(path, flags, mode);
  if (descriptor >= 0) plan.files[descriptor] = path;
  return descriptor;
}

int __wrap_close(int descriptor) {
  const bool fail = plan.fails("close", plan.file_path(descriptor));
  plan.files.erase(descriptor);
  // Linux releases the descriptor even when close reports an error.
  const int result = __real_close(descriptor);
  return fail ? fail_with(EIO, -1) : result;
}

ssize_t __wrap_read(int descriptor, void* buffer, size_t size) {
  if (plan.fails("read", plan.file_path(descriptor)))
    return fail_with(EIO, ssize_t{-1});
  return __real_read(descriptor, buffer, size);
}

ssize_t __wrap_write(int descriptor, const void* buffer, size_t size) {
  if (plan.fails("write", plan.file_path(descriptor)))
    return fail_with(EIO, ssize_t{-1});
  return __real_write(descriptor, buffer, size);
}

int __wrap_fstat(int descriptor, struct stat* status) {
  if (plan.fails("fstat", plan.file_path(descriptor)))
    return fail_with(EIO, -1);
  return __real_fstat(descriptor, status);
}

int __wrap_fstatat(int directory, const char* path, struct stat* status,
                   int flags) {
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
  if (directory) plan.listings[directory] = path;
  return directory;
}

dirent* __wrap_readdir(DIR* directory) {
  const auto found = plan.listings.find(directory);
  if (plan.fails("readdir",
                 found == plan.listings.end() ? std::string() : found->second))
    return fail_with(EIO, static_cast<dirent*>(nullptr));
  return __real_readdir(directory);
}

int __wrap_closedir(DIR* directory) {
  const auto found = plan.listings.find(directory);
  const bool fail = plan.fails(
      "closedir", found == plan.listings.end() ? std::string() : found->second);
  plan.listings.erase(directory);
  const int result = __real_closedir(directory);
  return fail ? fail_with(EIO, -1) : result;
}

void* __wrap_malloc(size_t size) {
  if (plan.fails("malloc", "")) return fail_with(ENOMEM, nullptr);
  return __real_malloc(size);
}

}  // extern "C"
