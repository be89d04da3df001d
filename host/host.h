// The few host services the tool needs, one implementation file per host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trimwell::host {

// Separator of the host's paths: '\' on Windows, '/' on POSIX.
extern const char path_separator;

// Makes standard output safe to write to, whatever it is: a pipe that its
// reader has closed must not end the process.
void prepare_output();

// Writes the bytes to standard output at once, ending each '\n' the host's
// way. False when not all of them went out; what did not is dropped.
bool write_output(std::string_view bytes);

// Full path of the running executable, however long it is; nullopt when
// the host cannot tell it.
std::optional<std::string> executable_path();

// The path less its last component and the separator before it; a root
// directory keeps its separator.
std::string remove_file_spec(const std::string& path);

// A file open for reading, closed when it goes.
class file {
 public:
  explicit file(std::intptr_t handle) : handle_(handle) {}
  file(file&& other) noexcept
      : handle_(other.handle_), size_at_open_(other.size_at_open_) {
    other.handle_ = -1;
  }
  file& operator=(file&&) = delete;
  ~file();
  std::intptr_t handle() const { return handle_; }
  // Its length when it was opened, which the open learns anyway.
  std::uint64_t size_at_open() const { return size_at_open_; }
  void set_size_at_open(std::uint64_t size) { size_at_open_ = size; }

 private:
  std::intptr_t handle_;
  std::uint64_t size_at_open_ = 0;
};

// Opens an existing regular file for reading, leaving others free to read
// and write it. Anything else (a directory, a pipe, a socket, a device)
// does not open, and no open ever waits.
std::optional<file> open_file(const std::string& path);

// The file's length in bytes; nullopt when the host cannot tell it.
std::optional<std::uint64_t> file_size(const file& file);

// Reads up to size bytes, fewer only at the end of the file; nullopt when
// the host fails to read.
std::optional<std::size_t> read_file(const file& file, char* buffer,
                                     std::size_t size);

// A buffer of memory, or null when the host grants none.
struct buffer_release {
  void operator()(char* bytes) const { std::free(bytes); }
};
using buffer = std::unique_ptr<char[], buffer_release>;
inline buffer allocate_buffer(std::size_t size) {
  return buffer(static_cast<char*>(std::malloc(size == 0 ? 1 : size)));
}

// How far a listing got: the directory is not there, is there but cannot
// be listed, broke off after some entries, or was listed to its end.
enum class listing { missing, refused, interrupted, complete };

// Calls visit with the name of every entry of the directory that is not a
// directory, in the host's order. A link counts as what it leads to, and
// as a directory when that cannot be told. The path ends with a separator.
listing list_files(const std::string& directory,
                   const std::function<void(const char* name)>& visit);

// Deletes a file: never a directory, never a read-only file, and a link
// only where what it leads to could be deleted; a link goes, its target
// stays. True when the file is gone.
bool delete_file(const std::string& path);

// Waits for a key press, the way the host's console does it.
void pause();

}  // namespace trimwell::host
