#include "host/host.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/names.h"
#include "common/paths.h"
#include "host/windows_calls.h"

// The status of the last failed call, which tells a file marked for
// deletion from one that may not be opened: both fail as access denied.
extern "C" NTSYSAPI NTSTATUS NTAPI RtlGetLastNtStatus();
// The upper case of a character, as the file system matches names.
extern "C" NTSYSAPI WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR character);

namespace trimwell::host {

const path_style native_style = path_style::windows;
const char path_separator = separator_of(native_style);

const windows_calls& system_calls() {
  // Each entry forwards to the system's call of its name, whatever calling
  // convention that has.
  static const windows_calls calls = {
      .GetModuleFileNameW =
          [](auto... given) { return ::GetModuleFileNameW(given...); },
      .GetFileAttributesW =
          [](auto... given) { return ::GetFileAttributesW(given...); },
      .CreateFileW = [](auto... given) { return ::CreateFileW(given...); },
      .CloseHandle = [](auto... given) { return ::CloseHandle(given...); },
      .GetFileType = [](auto... given) { return ::GetFileType(given...); },
      .GetFileSizeEx = [](auto... given) { return ::GetFileSizeEx(given...); },
      .GetFileInformationByHandleEx =
          [](auto... given) {
            return ::GetFileInformationByHandleEx(given...);
          },
      .SetFileInformationByHandle =
          [](auto... given) { return ::SetFileInformationByHandle(given...); },
      .ReadFile = [](auto... given) { return ::ReadFile(given...); },
      .FindFirstFileW =
          [](auto... given) { return ::FindFirstFileW(given...); },
      .FindNextFileW = [](auto... given) { return ::FindNextFileW(given...); },
      .FindClose = [](auto... given) { return ::FindClose(given...); },
      .GetLastError = [] { return ::GetLastError(); },
      .NtQueryObject = [](auto... given) { return ::NtQueryObject(given...); },
      .RtlGetLastNtStatus = [] { return ::RtlGetLastNtStatus(); },
      .RtlUpcaseUnicodeChar =
          [](auto... given) { return ::RtlUpcaseUnicodeChar(given...); },
      .GetStdHandle = [](auto... given) { return ::GetStdHandle(given...); },
      .GetConsoleMode =
          [](auto... given) { return ::GetConsoleMode(given...); },
      .WriteConsoleW = [](auto... given) { return ::WriteConsoleW(given...); },
      .WriteFile = [](auto... given) { return ::WriteFile(given...); },
      .FlushConsoleInputBuffer =
          [](auto... given) { return ::FlushConsoleInputBuffer(given...); },
      .WaitForSingleObject =
          [](auto... given) { return ::WaitForSingleObject(given...); },
      .BCryptGenRandom =
          [](auto... given) { return ::BCryptGenRandom(given...); },
      .GetACP = [] { return ::GetACP(); },
      .MultiByteToWideChar =
          [](auto... given) { return ::MultiByteToWideChar(given...); },
      .WideCharToMultiByte =
          [](auto... given) { return ::WideCharToMultiByte(given...); },
      .system = [](const char* command) { return std::system(command); },
  };
  return calls;
}

std::wstring windows_text::to_wide(std::string_view text, UINT code_page,
                                   DWORD flags) const {
  if (text.empty()) return std::wstring();
  // Most names and paths are ASCII, which every code page spells alike:
  // no call for them, which costs a listing of thousands of names.
  if (is_ascii(text)) return std::wstring(text.begin(), text.end());
  const int size = static_cast<int>(text.size());
  const int length = calls_.MultiByteToWideChar(code_page, flags, text.data(),
                                                size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  calls_.MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(),
                             length);
  return wide;
}

std::string windows_text::to_utf8(std::wstring_view wide) const {
  if (wide.empty()) return std::string();
  if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c < 0x80; }))
    return std::string(wide.begin(), wide.end());
  const int size = static_cast<int>(wide.size());
  const int length = calls_.WideCharToMultiByte(CP_UTF8, 0, wide.data(), size,
                                                nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  calls_.WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length,
                             nullptr, nullptr);
  return text;
}

std::string windows_text::to_ansi(std::wstring_view wide,
                                  bool* used_default) const {
  if (wide.empty()) return std::string();
  // UTF-8 as the ANSI code page takes neither the flag nor a default.
  const bool utf8 = calls_.GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* const fallback = utf8 ? nullptr : "?";
  BOOL used = FALSE;
  BOOL* const used_out = utf8 ? nullptr : &used;
  const int size = static_cast<int>(wide.size());
  const int length = calls_.WideCharToMultiByte(
      CP_ACP, flags, wide.data(), size, nullptr, 0, fallback, used_out);
  // Nothing where it fails: a spelling then does not come back as it was.
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  calls_.WideCharToMultiByte(CP_ACP, flags, wide.data(), size, text.data(),
                             length, fallback, used_out);
  if (used_default) *used_default = used;
  return text;
}

std::wstring windows_text::wide_path(const std::string& path) const {
  return to_wide(to_verbatim_path(path));
}

namespace {

constexpr NTSTATUS delete_pending_status = static_cast<NTSTATUS>(0xC0000056);
constexpr DWORD share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a file's state at one time was: a write, even one at the same
// length that puts the modification time back, moves its change time. The
// access time moves with the read itself, and is not compared.
bool same_file_state(const FILE_BASIC_INFO& a, const FILE_BASIC_INFO& b) {
  return a.LastWriteTime.QuadPart == b.LastWriteTime.QuadPart &&
         a.ChangeTime.QuadPart == b.ChangeTime.QuadPart;
}

// The file's times and attributes: under Wine a tenth of what the older
// GetFileInformationByHandle costs, which asks for its volume as well.
bool basic_info(const windows_calls& calls, HANDLE handle,
                FILE_BASIC_INFO& info) {
  return calls.GetFileInformationByHandleEx(handle, FileBasicInfo, &info,
                                            sizeof info) != 0;
}

// The text with each '\n' ended the Windows way.
template <typename text>
text with_crlf(const text& lines) {
  text ended;
  ended.reserve(lines.size() + lines.size() / 16);
  for (const auto c : lines) {
    if (c == '\n') ended += '\r';
    ended += c;
  }
  return ended;
}

// Writes all of the text through write, a piece at a time; false when a
// piece does not go out.
template <typename text, typename writer>
bool write_whole(const text& whole, writer write) {
  std::basic_string_view<typename text::value_type> left = whole;
  while (!left.empty()) {
    DWORD written = 0;
    const auto size =
        static_cast<DWORD>(std::min<std::size_t>(left.size(), 1 << 14));
    if (!write(left.data(), size, &written) || written == 0) return false;
    left.remove_prefix(std::min<std::size_t>(written, size));
  }
  return true;
}

class windows_file : public readable_file {
 public:
  windows_file(const windows_calls& calls, HANDLE handle, std::uint64_t size,
               const FILE_BASIC_INFO& state)
      : calls_(calls), handle_(handle), size_(size), state_(state) {}
  ~windows_file() override { calls_.CloseHandle(handle_); }
  windows_file(const windows_file&) = delete;
  windows_file& operator=(const windows_file&) = delete;

  std::uint64_t size_at_open() const override { return size_; }

  std::optional<std::size_t> read(char* buffer, std::size_t size) override {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
    DWORD got = 0;
    if (!calls_.ReadFile(handle_, buffer, chunk, &got, nullptr))
      return std::nullopt;
    return std::min<std::size_t>(got, chunk);
  }

  bool unchanged() override {
    // The open file cannot be renamed or deleted meanwhile: it is not
    // shared for deletion.
    FILE_BASIC_INFO now;
    LARGE_INTEGER size;
    return basic_info(calls_, handle_, now) && same_file_state(now, state_) &&
           calls_.GetFileSizeEx(handle_, &size) &&
           static_cast<std::uint64_t>(size.QuadPart) == size_;
  }

 private:
  const windows_calls& calls_;
  HANDLE handle_;
  std::uint64_t size_;
  FILE_BASIC_INFO state_;
};

class windows_system : public system {
 public:
  explicit windows_system(const windows_calls& calls)
      : calls_(calls),
        text_(calls),
        output_(calls.GetStdHandle(STD_OUTPUT_HANDLE)),
        console_(calls.GetConsoleMode(output_, &console_mode_) != 0) {}

  std::optional<std::string> executable_path() override {
    // A path that does not fit comes back cut short; ask again with more
    // room, so that a long path never turns into a parent directory's.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD size = static_cast<DWORD>(buffer.size());
      const DWORD length =
          calls_.GetModuleFileNameW(nullptr, buffer.data(), size);
      if (length == 0) return std::nullopt;
      if (length < size) {
        buffer.resize(length);
        return text_.to_utf8(buffer);
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  bool exists(const std::string& path) override {
    return calls_.GetFileAttributesW(text_.wide_path(path).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
  }

  std::unique_ptr<readable_file> open_file(const std::string& path,
                                           sharing others) override {
    // A directory does not open without backup semantics; a pipe or a
    // device opens but is no file on a disk. Shared for reading only, the
    // open fails while another program has the file open for writing.
    const DWORD share = others == sharing::others_may_write
                            ? FILE_SHARE_READ | FILE_SHARE_WRITE
                            : FILE_SHARE_READ;
    const HANDLE handle = calls_.CreateFileW(
        text_.wide_path(path).c_str(), GENERIC_READ, share, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    FILE_BASIC_INFO state;
    if (calls_.GetFileType(handle) != FILE_TYPE_DISK ||
        !calls_.GetFileSizeEx(handle, &size) || size.QuadPart < 0 ||
        !basic_info(calls_, handle, state)) {
      calls_.CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<windows_file>(
        calls_, handle, static_cast<std::uint64_t>(size.QuadPart), state);
  }

  listing list_directory(const std::string& directory,
                         const visitor& visit) override {
    WIN32_FIND_DATAW entry;
    const std::wstring wide = text_.wide_path(directory);
    const HANDLE search =
        calls_.FindFirstFileW((wide + L"*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = calls_.GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
          error != ERROR_DIRECTORY)
        return listing::refused;
      // Missing only where its parent does not list it either: a link
      // that leads nowhere, or a file, is something that stands there.
      const HANDLE itself = calls_.FindFirstFileW(
          wide.substr(0, wide.size() - 1).c_str(), &entry);
      if (itself == INVALID_HANDLE_VALUE) return listing::missing;
      calls_.FindClose(itself);
      return listing::refused;
    }
    // Closed however the listing ends, also when memory runs out in visit.
    const auto close = [this](HANDLE open) { calls_.FindClose(open); };
    const std::unique_ptr<void, decltype(close)> closing(search, close);
    for (;;) {
      const std::wstring_view name = entry.cFileName;
      if (name != L"." && name != L"..") {
        const entry_kind kind =
            entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY
                ? entry_kind::directory
                : entry_kind::file;
        if (!visit(text_.to_utf8(name), kind)) return listing::complete;
      }
      if (!calls_.FindNextFileW(search, &entry))
        return calls_.GetLastError() == ERROR_NO_MORE_FILES
                   ? listing::complete
                   : listing::interrupted;
    }
  }

  deletion delete_file(const std::string& path) override {
    // The entry itself, not what a link leads to: a directory does not
    // open without backup semantics, and a read-only file refuses to be
    // marked for deletion.
    const HANDLE file = calls_.CreateFileW(
        text_.wide_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, share_all,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return deletion::refused;
    const bool marked =
        !is_link(file) && is_entry(file, path) && mark_for_deletion(file);
    calls_.CloseHandle(file);
    // Windows deletes a marked file when its last handle closes; Wine then
    // removes the Unix file, and where the folder may not be written to,
    // leaves it without a word.
    return marked ? deletion::marked : deletion::refused;
  }

  bool pending_deletion(const std::string& path) override {
    // A file marked for deletion that another program holds open does not
    // open again; Wine opens it, and tells no such state.
    const HANDLE file = calls_.CreateFileW(
        text_.wide_path(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      return calls_.RtlGetLastNtStatus() == delete_pending_status;
    FILE_STANDARD_INFO standard;
    const bool pending =
        calls_.GetFileInformationByHandleEx(file, FileStandardInfo, &standard,
                                            sizeof standard) &&
        standard.DeletePending;
    calls_.CloseHandle(file);
    return pending;
  }

  bool write_output(std::string_view bytes) override {
    // A console shows every character as the file system spells it; a
    // file or a pipe gets the ANSI code page, as the game's own tools do.
    if (console_)
      return write_whole(with_crlf(text_.to_wide(bytes)),
                         [&](const wchar_t* text, DWORD size, DWORD* written) {
                           return calls_.WriteConsoleW(output_, text, size,
                                                       written, nullptr);
                         });
    return write_whole(
        with_crlf(is_ascii(bytes) ? std::string(bytes)
                                  : text_.to_ansi(text_.to_wide(bytes))),
        [&](const char* text, DWORD size, DWORD* written) {
          return calls_.WriteFile(output_, text, size, written, nullptr);
        });
  }

  void pause() override {
    // A key pressed while the run went on would close the window before
    // the report is read: only one pressed from now on ends the pause.
    // Wine's console takes in what its terminal holds only once a program
    // waits on it, and may not say so: wait a moment, then drop what came,
    // a few times over.
    const HANDLE input = calls_.GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (calls_.GetConsoleMode(input, &mode))
      for (int round = 0; round < 3; ++round) {
        calls_.WaitForSingleObject(input, 50);
        calls_.FlushConsoleInputBuffer(input);
      }
    calls_.system("PAUSE");
  }

  bool fill_random(void* buffer, std::size_t size) override {
    return calls_.BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer),
                                  static_cast<ULONG>(size),
                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
  }

  std::optional<std::string_view> to_game_spelling(
      std::string_view name) override {
    if (is_ascii(name)) return name;
    const std::wstring wide = text_.to_wide(name);
    bool replaced = false;
    spelling_ = text_.to_ansi(wide, &replaced);
    // Held exactly only when it comes back as it was.
    if (replaced || wide.empty() || text_.to_wide(spelling_, CP_ACP) != wide)
      return std::nullopt;
    return spelling_;
  }

  std::optional<std::string_view> fold_letter_case(
      std::string_view spelling) override {
    std::wstring wide = text_.to_wide(spelling, CP_ACP, MB_ERR_INVALID_CHARS);
    if (wide.empty() != spelling.empty()) return std::nullopt;
    // The mapping by which the system, and Wine, match a name with the
    // file it opens.
    for (wchar_t& c : wide) c = calls_.RtlUpcaseUnicodeChar(c);
    folded_ = text_.to_utf8(wide);
    return folded_;
  }

 private:
  // Windows marks a link as a reparse point. Wine opens what a Unix link
  // leads to, marked as nothing: is_entry tells that one.
  bool is_link(HANDLE file) {
    FILE_BASIC_INFO state;
    return !basic_info(calls_, file, state) ||
           state.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
  }

  // Whether the system names what the handle holds as the entry at the
  // path, and not as where a link leads.
  bool is_entry(HANDLE file, const std::string& path) {
    const std::size_t separator = path.find_last_of('\\');
    if (separator == std::string::npos) return false;
    const std::optional<std::string>& directory =
        directory_object_name(path.substr(0, separator));
    const std::optional<std::string> name = query_object_name(file);
    return directory && name &&
           names_entry(*name, *directory,
                       std::string_view(path).substr(separator + 1));
  }

  bool mark_for_deletion(HANDLE file) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    return calls_.SetFileInformationByHandle(file, FileDispositionInfo,
                                             &dispose, sizeof dispose) != 0;
  }

  // The name by which the system knows what the handle holds, links
  // resolved ("\??\C:\..." under Wine, "\Device\..." on Windows); nothing
  // when it cannot tell. Unlike the final path, it has no length limit
  // under Wine.
  std::optional<std::string> query_object_name(HANDLE handle) {
    for (;;) {
      ULONG needed = 0;
      const NTSTATUS status = calls_.NtQueryObject(
          handle, ObjectNameInformation, name_buffer_.data(),
          static_cast<ULONG>(name_buffer_.size()), &needed);
      if (status == 0) break;
      if (needed <= name_buffer_.size()) return std::nullopt;
      name_buffer_.resize(needed);
    }
    const auto* info =
        reinterpret_cast<const UNICODE_STRING*>(name_buffer_.data());
    return text_.to_utf8(
        std::wstring_view(info->Buffer, info->Length / sizeof(wchar_t)));
  }

  // The system's name of a directory, kept for the next delete in it: the
  // models of a run all lie in one.
  const std::optional<std::string>& directory_object_name(
      const std::string& directory) {
    if (directory != directory_) {
      directory_ = directory;
      directory_object_name_.reset();
      const HANDLE handle = calls_.CreateFileW(
          text_.wide_path(directory).c_str(), FILE_READ_ATTRIBUTES, share_all,
          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        directory_object_name_ = query_object_name(handle);
        calls_.CloseHandle(handle);
      }
    }
    return directory_object_name_;
  }

  const windows_calls& calls_;
  const windows_text text_;
  HANDLE output_;
  DWORD console_mode_ = 0;
  bool console_;
  std::string directory_;  // the last directory deleted in, and its name
  std::optional<std::string> directory_object_name_;
  std::vector<char> name_buffer_ = std::vector<char>(1024);
  std::string spelling_;  // the last name spelt in the code page
  std::string folded_;    // the last spelling folded
};

}  // namespace

std::unique_ptr<system> make_windows_system(const windows_calls& calls) {
  return std::make_unique<windows_system>(calls);
}

std::unique_ptr<system> make_system() {
  return make_windows_system(system_calls());
}

}  // namespace trimwell::host
