// The Windows host's handles, each owned once and closed one way, through
// the calls table; and what it asks of an open file: its state and its
// identity.
#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <winternl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host/host.h"
#include "host/windows_calls.h"
#include "host/windows_text.h"

namespace trimwell::host {

// A handle that the host opened, closed by the call of the calls table
// that closes its kind when it goes.
template <auto close>
class owned {
 public:
  owned() = default;
  owned(const windows_calls& calls, HANDLE handle)
      : calls_(&calls), handle_(handle) {}
  owned(owned&& other) noexcept
      : calls_(other.calls_),
        handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  owned& operator=(owned&& other) noexcept {
    if (this != &other) {
      reset();
      calls_ = other.calls_;
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~owned() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  void reset() {
    if (*this) (calls_->*close)(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  const windows_calls* calls_ = nullptr;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A file's or a directory's handle, and a search's.
using unique_handle = owned<&windows_calls::CloseHandle>;
using unique_search = owned<&windows_calls::FindClose>;

inline constexpr DWORD share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whom an open leaves free to write: shared for reading only, the open
// fails while another program has the file open for writing.
inline DWORD share_for(sharing others) {
  return others == sharing::others_may_write
             ? FILE_SHARE_READ | FILE_SHARE_WRITE
             : FILE_SHARE_READ;
}

// What a file's state is: its times and attributes, and its length. Two
// calls that Wine answers without its server: a quarter of a microsecond
// each, where the one query of FileNetworkOpenInformation, which holds
// both, takes 56 and GetFileInformationByHandle a millisecond. A pipe
// tells no times.
struct handle_state {
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
};

inline bool basic_info(const windows_calls& calls, HANDLE handle,
                       FILE_BASIC_INFO& info) {
  return calls.GetFileInformationByHandleEx(handle, FileBasicInfo, &info,
                                            sizeof info) != 0;
}

inline bool query_state(const windows_calls& calls, HANDLE file,
                        handle_state& state) {
  return basic_info(calls, file, state.basic) &&
         calls.GetFileSizeEx(file, &state.size) && state.size.QuadPart >= 0;
}

// What tells that the file was written: the access time moves with the
// read itself, and is not taken.
inline file_state told_state(const handle_state& state) {
  return {.size = static_cast<std::uint64_t>(state.size.QuadPart),
          .written = state.basic.LastWriteTime.QuadPart,
          .changed = state.basic.ChangeTime.QuadPart};
}

// The number by which the file system knows the file, whatever its name.
inline std::optional<std::uint64_t> file_identity(const windows_calls& calls,
                                                  HANDLE file) {
  IO_STATUS_BLOCK io;
  FILE_INTERNAL_INFORMATION info;
  if (calls.NtQueryInformationFile(file, &io, &info, sizeof info,
                                   FileInternalInformation) != 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(info.IndexNumber.QuadPart);
}

// What stands at the path, a file or a directory, opened only to look at
// it, taking no one's place.
inline unique_handle open_to_look_at(const windows_calls& calls,
                                     const windows_text& text,
                                     const std::string& path) {
  const std::optional<std::wstring> wide = text.wide_path(path);
  if (!wide) return {};
  return {calls, calls.CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                   share_all, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
}

}  // namespace trimwell::host
