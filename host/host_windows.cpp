#include "host/host.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/names.h"
#include "common/paths.h"
#include "host/windows_calls.h"
#include "host/windows_text.h"

// The upper case of a character, as the file system matches names.
extern "C" NTSYSAPI WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR character);

namespace trimwell::host {

const path_style native_style = path_style::windows;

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
      .NtCreateFile = [](auto... given) { return ::NtCreateFile(given...); },
      .NtQueryInformationFile =
          [](auto... given) { return ::NtQueryInformationFile(given...); },
      .GetFileInformationByHandleEx =
          [](auto... given) {
            return ::GetFileInformationByHandleEx(given...);
          },
      .SetFileInformationByHandle =
          [](auto... given) { return ::SetFileInformationByHandle(given...); },
      .ReadFile = [](auto... given) { return ::ReadFile(given...); },
      .FindFirstFileW =
          [](auto... given) { return ::FindFirstFileW(given...); },
      .FindClose = [](auto... given) { return ::FindClose(given...); },
      .GetLastError = [] { return ::GetLastError(); },
      .NtQueryObject = [](auto... given) { return ::NtQueryObject(given...); },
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
      .GetCPInfo = [](auto... given) { return ::GetCPInfo(given...); },
      .MultiByteToWideChar =
          [](auto... given) { return ::MultiByteToWideChar(given...); },
      .WideCharToMultiByte =
          [](auto... given) { return ::WideCharToMultiByte(given...); },
      .system = [](const char* command) { return std::system(command); },
  };
  return calls;
}

bool windows_text::to_wide(std::string_view text, std::wstring& wide,
                           UINT code_page, DWORD flags) const {
  // Most names and paths are ASCII, which every code page spells alike:
  // no call for them, which costs a listing of thousands of names.
  if (is_ascii(text)) {
    // Byte by byte: an assign from another type's iterators would build a
    // string of its own first, an allocation a name.
    wide.resize(text.size());
    std::copy(text.begin(), text.end(), wide.begin());
    return true;
  }
  const int size = static_cast<int>(text.size());
  const int length = calls_.MultiByteToWideChar(code_page, flags, text.data(),
                                                size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  calls_.MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(),
                             length);
  return true;
}

std::optional<std::wstring> windows_text::to_wide(std::string_view text,
                                                  UINT code_page,
                                                  DWORD flags) const {
  std::wstring wide;
  if (!to_wide(text, wide, code_page, flags)) return std::nullopt;
  return wide;
}

void windows_text::to_utf8(std::wstring_view wide, std::string& text) const {
  if (std::all_of(wide.begin(), wide.end(),
                  [](wchar_t c) { return c < 0x80; })) {
    text.resize(wide.size());
    std::copy(wide.begin(), wide.end(), text.begin());
    return;
  }
  const int size = static_cast<int>(wide.size());
  const int length = calls_.WideCharToMultiByte(CP_UTF8, 0, wide.data(), size,
                                                nullptr, 0, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  if (length > 0)
    calls_.WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(),
                               length, nullptr, nullptr);
}

std::string windows_text::to_utf8(std::wstring_view wide) const {
  std::string text;
  to_utf8(wide, text);
  return text;
}

std::optional<std::string> windows_text::to_ansi(std::wstring_view wide,
                                                 bool* replaced) const {
  if (wide.empty()) return std::string();
  // UTF-8 as the ANSI code page takes neither the flag nor a default, and
  // spells every character of the UTF-8 the tool holds, whose every
  // surrogate is paired.
  const bool utf8 = calls_.GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const char* const fallback = utf8 ? nullptr : "?";
  BOOL used = FALSE;
  BOOL* const used_out = utf8 ? nullptr : &used;
  const UINT code_page = utf8 ? CP_UTF8 : CP_ACP;
  const int size = static_cast<int>(wide.size());
  const int length = calls_.WideCharToMultiByte(
      code_page, flags, wide.data(), size, nullptr, 0, fallback, used_out);
  if (length <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  calls_.WideCharToMultiByte(code_page, flags, wide.data(), size, text.data(),
                             length, fallback, used_out);
  if (replaced) *replaced = used;
  return text;
}

std::string windows_text::to_ansi(std::wstring_view wide) const {
  return to_ansi(wide, nullptr).value_or(std::string());
}

std::optional<std::string> windows_text::to_ansi_exactly(
    std::wstring_view wide) const {
  bool replaced = false;
  std::optional<std::string> text = to_ansi(wide, &replaced);
  if (replaced) return std::nullopt;
  return text;
}

std::optional<std::wstring> windows_text::wide_path(
    const std::string& path) const {
  return to_wide(to_verbatim_path(path));
}

namespace {

constexpr NTSTATUS delete_pending_status = static_cast<NTSTATUS>(0xC0000056);
constexpr DWORD share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a file's state is: its times and attributes, and its length. Two
// calls that Wine answers without its server: a quarter of a microsecond
// each, where the one query of FileNetworkOpenInformation, which holds
// both, takes 56 and GetFileInformationByHandle a millisecond. A pipe
// tells no times.
struct handle_state {
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
};

bool basic_info(const windows_calls& calls, HANDLE handle,
                FILE_BASIC_INFO& info) {
  return calls.GetFileInformationByHandleEx(handle, FileBasicInfo, &info,
                                            sizeof info) != 0;
}

bool query_state(const windows_calls& calls, HANDLE file, handle_state& state) {
  return basic_info(calls, file, state.basic) &&
         calls.GetFileSizeEx(file, &state.size) && state.size.QuadPart >= 0;
}

// What tells that the file was written: the access time moves with the
// read itself, and is not taken.
host::file_state told_state(const handle_state& state) {
  return {.size = static_cast<std::uint64_t>(state.size.QuadPart),
          .written = state.basic.LastWriteTime.QuadPart,
          .changed = state.basic.ChangeTime.QuadPart};
}

// Whether a file's state at one time was the same: a write, even one at
// the same length that puts the modification time back, moves its change
// time.
bool same_file_state(const handle_state& a, const handle_state& b) {
  return told_state(a) == told_state(b);
}

// The number by which the file system knows the file, whatever its name.
std::optional<std::uint64_t> file_identity(const windows_calls& calls,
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
HANDLE open_to_look_at(const windows_calls& calls, const windows_text& text,
                       const std::string& path) {
  const std::optional<std::wstring> wide = text.wide_path(path);
  if (!wide) return INVALID_HANDLE_VALUE;
  return calls.CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, share_all,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
}

// Closes the handle when it goes.
class handle_closer {
 public:
  handle_closer(const windows_calls& calls, HANDLE handle)
      : calls_(calls), handle_(handle) {}
  ~handle_closer() { calls_.CloseHandle(handle_); }
  handle_closer(const handle_closer&) = delete;
  handle_closer& operator=(const handle_closer&) = delete;

 private:
  const windows_calls& calls_;
  HANDLE handle_;
};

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

// The most characters one write to the console takes: older consoles
// refuse a write past their 64 KiB buffer, whose 16-bit characters fill it
// at 32 Ki; a quarter of that is safe on every Windows.
constexpr std::size_t write_piece = 1 << 14;

// Writes all of the text through write, a piece at a time; false when a
// piece does not go out.
template <typename text, typename writer>
bool write_whole(const text& whole, writer write) {
  std::basic_string_view<typename text::value_type> left = whole;
  while (!left.empty()) {
    DWORD written = 0;
    const auto size =
        static_cast<DWORD>(std::min<std::size_t>(left.size(), write_piece));
    if (!write(left.data(), size, &written) || written == 0) return false;
    left.remove_prefix(std::min<std::size_t>(written, size));
  }
  return true;
}

class windows_file : public readable_file {
 public:
  // With its state and the path it was opened by; or neither, for an
  // entry of a directory held open, whose listing tells both its state and
  // a rename.
  windows_file(const windows_calls& calls, const windows_text& text,
               HANDLE handle, std::optional<handle_state> state = std::nullopt,
               std::optional<std::string> path = std::nullopt)
      : calls_(calls),
        text_(text),
        handle_(handle),
        state_(state),
        path_(std::move(path)),
        identity_(file_identity(calls_, handle_)) {}
  ~windows_file() override { calls_.CloseHandle(handle_); }
  windows_file(const windows_file&) = delete;
  windows_file& operator=(const windows_file&) = delete;

  std::optional<host::file_state> state_at_open() const override {
    if (!state_) return std::nullopt;
    return told_state(*state_);
  }

  std::uint64_t identity() const override { return identity_.value_or(0); }

  std::optional<std::size_t> read(char* buffer, std::size_t size) override {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
    DWORD got = 0;
    if (!calls_.ReadFile(handle_, buffer, chunk, &got, nullptr))
      return std::nullopt;
    return std::min<std::size_t>(got, chunk);
  }

  bool unchanged() override {
    // Not shared for deletion, the open file cannot be renamed by a
    // Windows program meanwhile; a Unix one under Wine can, which the
    // path's file tells.
    handle_state now;
    if (!state_ || !query_state(calls_, handle_, now) ||
        !same_file_state(now, *state_))
      return false;
    if (!path_) return true;
    if (!identity_) return false;
    const HANDLE there = open_to_look_at(calls_, text_, *path_);
    if (there == INVALID_HANDLE_VALUE) return false;
    const handle_closer closing(calls_, there);
    return file_identity(calls_, there) == identity_;
  }

 private:
  const windows_calls& calls_;
  const windows_text& text_;
  HANDLE handle_;
  std::optional<handle_state> state_;
  std::optional<std::string> path_;
  std::optional<std::uint64_t> identity_;
};

// A directory held open by its handle: its entries are opened relative to
// it, by the name alone, so that no path is walked again.
class windows_directory : public directory {
 public:
  windows_directory(const windows_calls& calls, const windows_text& text,
                    HANDLE handle)
      : calls_(calls),
        text_(text),
        handle_(handle),
        directory_object_name_(query_object_name(handle)) {}
  ~windows_directory() override { calls_.CloseHandle(handle_); }
  windows_directory(const windows_directory&) = delete;
  windows_directory& operator=(const windows_directory&) = delete;

  listing list(const visitor& visit) override {
    const listing listed = list_entries(visit);
    std::sort(reparse_points_.begin(), reparse_points_.end());
    reparse_points_.erase(
        std::unique(reparse_points_.begin(), reparse_points_.end()),
        reparse_points_.end());
    return listed;
  }

  std::unique_ptr<readable_file> open_file(std::string_view name,
                                           sharing others) override {
    // Shared for reading only, the open fails while another program has
    // the file open for writing.
    const ULONG share = others == sharing::others_may_write
                            ? FILE_SHARE_READ | FILE_SHARE_WRITE
                            : FILE_SHARE_READ;
    const HANDLE file =
        open_entry(name, FILE_GENERIC_READ, share, FILE_NON_DIRECTORY_FILE);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // Its state is the listing's; only its identity is asked, which a pipe
    // or a device has none of.
    return std::make_unique<windows_file>(calls_, text_, file);
  }

 private:
  listing list_entries(const visitor& visit) {
    // Through a handle of its own, opened anew from the held one and closed
    // at the listing's end: Wine keeps a copy of all that a handle listed,
    // hundreds of bytes an entry, for as long as the handle stays open, and
    // lists it again unchanged.
    const HANDLE fresh = open_relative(L"", FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                       share_all, FILE_DIRECTORY_FILE, nullptr);
    if (fresh == INVALID_HANDLE_VALUE) return listing::interrupted;
    const handle_closer closing(calls_, fresh);
    // A piece of the listing at a time, into one buffer kept across
    // listings.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
      if (!calls_.GetFileInformationByHandleEx(
              fresh, kind, listing_buffer_.data(),
              static_cast<DWORD>(listing_buffer_.size())))
        return calls_.GetLastError() == ERROR_NO_MORE_FILES
                   ? listing::complete
                   : listing::interrupted;
      kind = FileIdBothDirectoryInfo;
      for (std::size_t at = 0;;) {
        FILE_ID_BOTH_DIR_INFO entry;
        std::memcpy(&entry, listing_buffer_.data() + at,
                    offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
        const std::size_t name_at =
            at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName);
        const std::size_t name_size =
            std::min<std::size_t>(entry.FileNameLength,
                                  listing_buffer_.size() - name_at) /
            sizeof(wchar_t);
        name_.resize(name_size);
        std::memcpy(name_.data(), listing_buffer_.data() + name_at,
                    name_size * sizeof(wchar_t));
        // Not itself nor its parent: "." and "..", told without a call.
        const bool dots = (name_size == 1 || name_size == 2) &&
                          name_[0] == L'.' && name_[name_size - 1] == L'.';
        if (!dots) {
          const entry_kind kind_of =
              entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY
                  ? entry_kind::directory
                  : entry_kind::file;
          text_.to_utf8(name_, entry_name_);
          // Windows marks a link as a reparse point.
          if (entry.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            reparse_points_.push_back(entry_name_);
          if (!visit({.name = entry_name_,
                      .kind = kind_of,
                      .identity =
                          static_cast<std::uint64_t>(entry.FileId.QuadPart),
                      .state = host::file_state{
                          .size = static_cast<std::uint64_t>(
                              entry.EndOfFile.QuadPart),
                          .written = entry.LastWriteTime.QuadPart,
                          .changed = entry.ChangeTime.QuadPart}}))
            return listing::complete;
        }
        if (entry.NextEntryOffset == 0 ||
            at + entry.NextEntryOffset + sizeof(FILE_ID_BOTH_DIR_INFO) >
                listing_buffer_.size())
          break;
        at += entry.NextEntryOffset;
      }
    }
  }

 public:
  deletion delete_file(std::string_view name) override {
    // Never a link that the listing showed: a model that is one stays.
    if (std::binary_search(reparse_points_.begin(), reparse_points_.end(),
                           name))
      return deletion::refused;
    // The entry itself, not what a link leads to: one put in its place
    // since opens as the link, which alone goes. A read-only file refuses
    // to be marked for deletion.
    const HANDLE file =
        open_entry(name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all,
                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) return deletion::refused;
    const handle_closer closing(calls_, file);
    // Windows deletes a marked file when its last handle closes; Wine then
    // removes the Unix file, and where the folder may not be written to,
    // leaves it without a word.
    return is_entry(file, name) && mark_for_deletion(file) ? deletion::marked
                                                           : deletion::refused;
  }

  bool exists(std::string_view name) override {
    const HANDLE file =
        open_entry(name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    calls_.CloseHandle(file);
    return true;
  }

  std::optional<host::file_state> state_of(std::string_view name) override {
    const HANDLE file =
        open_entry(name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, 0);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const handle_closer closing(calls_, file);
    handle_state state;
    if (!query_state(calls_, file, state)) return std::nullopt;
    return told_state(state);
  }

  bool pending_deletion(std::string_view name) override {
    // A file marked for deletion that another program holds open does not
    // open again; Wine opens it, and tells no such state.
    NTSTATUS status = 0;
    const HANDLE file = open_entry(name, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   share_all, FILE_OPEN_REPARSE_POINT, &status);
    if (file == INVALID_HANDLE_VALUE) return status == delete_pending_status;
    const handle_closer closing(calls_, file);
    FILE_STANDARD_INFO standard;
    return calls_.GetFileInformationByHandleEx(file, FileStandardInfo,
                                               &standard, sizeof standard) &&
           standard.DeletePending;
  }

  bool stands_at(const std::string& path) override {
    const HANDLE there =
        open_to_look_at(calls_, text_, path.substr(0, path.size() - 1));
    if (there == INVALID_HANDLE_VALUE) return false;
    const handle_closer closing(calls_, there);
    const std::optional<std::uint64_t> held = file_identity(calls_, handle_);
    return held && file_identity(calls_, there) == held;
  }

 private:
  // Opens the entry of the name relative to the directory's handle, with
  // the name as it stands: no rule of paths applies to it. Gives the
  // status where it fails.
  HANDLE open_entry(std::string_view name, ACCESS_MASK access, ULONG share,
                    ULONG options, NTSTATUS* failed = nullptr) {
    if (name.empty() || !text_.to_wide(name, wide_name_))
      return INVALID_HANDLE_VALUE;
    return open_relative(wide_name_, access, share, options, failed);
  }

  // The empty name opens the directory itself anew.
  HANDLE open_relative(const std::wstring& name, ACCESS_MASK access,
                       ULONG share, ULONG options, NTSTATUS* failed) {
    if (name.size() * sizeof(wchar_t) > 0xfffe) return INVALID_HANDLE_VALUE;
    UNICODE_STRING object_name;
    object_name.Buffer = const_cast<PWSTR>(name.c_str());
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &object_name, 0, handle_, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE file = INVALID_HANDLE_VALUE;
    const NTSTATUS status = calls_.NtCreateFile(
        &file, access, &object, &io, nullptr, 0, share, FILE_OPEN,
        options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status != 0) {
      if (failed) *failed = status;
      return INVALID_HANDLE_VALUE;
    }
    return file;
  }

  // Whether the system names what the handle holds as the entry of this
  // directory, as the system named it when it was opened, and not as where
  // a link leads: Wine opens an entry by the directory's path, which
  // another program may have moved it from, and a Unix link as what it
  // leads to, marked as no link.
  bool is_entry(HANDLE file, std::string_view name) {
    if (!directory_object_name_) return false;
    const std::optional<std::string> held = query_object_name(file);
    return held && names_entry(*held, *directory_object_name_, name);
  }

  bool mark_for_deletion(HANDLE file) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    return calls_.SetFileInformationByHandle(file, FileDispositionInfo,
                                             &dispose, sizeof dispose) != 0;
  }

  // The name by which the system knows what the handle holds, links
  // resolved ("\??\C:\..." under Wine, "\Device\..." on Windows);
  // nothing when it cannot tell. Unlike the final path, it has no length
  // limit under Wine.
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

  const windows_calls& calls_;
  const windows_text& text_;
  HANDLE handle_;
  // Room for a piece of the listing: Wine gives at most one entry where
  // the room is small.
  std::vector<char> listing_buffer_ = std::vector<char>(64 * 1024);
  // The last entry's name as listed and as given, and the last name
  // opened: each keeps its room from one entry to the next.
  std::wstring name_;
  std::string entry_name_;
  std::wstring wide_name_;
  // The names of the links that the listings showed, sorted once each
  // listing ends.
  std::vector<std::string> reparse_points_;
  std::vector<char> name_buffer_ = std::vector<char>(1024);
  std::optional<std::string> directory_object_name_;
};

class windows_system : public system {
 public:
  explicit windows_system(const windows_calls& calls)
      : calls_(calls),
        text_(calls),
        output_(calls.GetStdHandle(STD_OUTPUT_HANDLE)),
        console_(is_console(calls, output_)) {}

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
    const std::optional<std::wstring> wide = text_.wide_path(path);
    return wide &&
           calls_.GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::unique_ptr<readable_file> open_file(const std::string& path,
                                           sharing others) override {
    // A directory does not open without backup semantics; a pipe or a
    // device opens but is no file on a disk. Shared for reading only, the
    // open fails while another program has the file open for writing.
    const DWORD share = others == sharing::others_may_write
                            ? FILE_SHARE_READ | FILE_SHARE_WRITE
                            : FILE_SHARE_READ;
    const std::optional<std::wstring> wide = text_.wide_path(path);
    if (!wide) return nullptr;
    const HANDLE handle =
        calls_.CreateFileW(wide->c_str(), GENERIC_READ, share, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    handle_state state;
    if (calls_.GetFileType(handle) != FILE_TYPE_DISK ||
        !query_state(calls_, handle, state)) {
      calls_.CloseHandle(handle);
      return nullptr;
    }
    return std::make_unique<windows_file>(calls_, text_, handle, state, path);
  }

  listing list_directory(const std::string& directory,
                         const visitor& visit) override {
    const opened_directory opened = open_directory(directory);
    if (!opened.held) return opened.status;
    return opened.held->list([&](const directory_entry& entry) {
      return visit(entry.name, entry.kind);
    });
  }

  opened_directory open_directory(const std::string& path) override {
    // Without the separator at its end, which names the directory's
    // contents rather than itself.
    const std::optional<std::wstring> wide =
        text_.wide_path(path.substr(0, path.size() - 1));
    if (!wide) return {nullptr, listing::refused};
    const HANDLE handle = calls_.CreateFileW(
        wide->c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = calls_.GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        return {nullptr, listing::refused};
      // Missing only where a search in it finds no such folder either,
      // and its parent does not list it: a link that leads nowhere is
      // something that stands there, and Wine tells it only so.
      WIN32_FIND_DATAW entry;
      const HANDLE inside =
          calls_.FindFirstFileW((*wide + L"\\*.*").c_str(), &entry);
      if (inside != INVALID_HANDLE_VALUE) {
        calls_.FindClose(inside);
        return {nullptr, listing::refused};
      }
      const DWORD why = calls_.GetLastError();
      if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND &&
          why != ERROR_DIRECTORY)
        return {nullptr, listing::refused};
      const HANDLE itself = calls_.FindFirstFileW(wide->c_str(), &entry);
      if (itself == INVALID_HANDLE_VALUE) return {nullptr, listing::missing};
      calls_.FindClose(itself);
      return {nullptr, listing::refused};
    }
    // Backup semantics open a file too: that is no directory to list.
    FILE_BASIC_INFO state;
    if (!basic_info(calls_, handle, state) ||
        !(state.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      calls_.CloseHandle(handle);
      return {nullptr, listing::refused};
    }
    return {std::make_unique<windows_directory>(calls_, text_, handle),
            listing::complete};
  }

  bool write_output(std::string_view bytes) override {
    // A console shows every character as the file system spells it; a
    // file or a pipe gets the ANSI code page, as the game's own tools do.
    if (console_)
      return write_whole(
          with_crlf(text_.to_wide(bytes).value_or(std::wstring())),
          [&](const wchar_t* text, DWORD size, DWORD* written) {
            return calls_.WriteConsoleW(output_, text, size, written, nullptr);
          });
    return write_whole(
        with_crlf(is_ascii(bytes) ? std::string(bytes)
                                  : text_.to_ansi(text_.to_wide(bytes).value_or(
                                        std::wstring()))),
        [&](const char* text, DWORD size, DWORD* written) {
          return calls_.WriteFile(output_, text, size, written, nullptr);
        });
  }

  // The host converts UTF-8 for the console and for files alike.
  bool output_in_utf8() override { return true; }

  std::size_t printable_length(std::string_view bytes) override {
    const auto c = static_cast<unsigned char>(bytes.front());
    return c >= 0x20 && c < 0x7f ? 1 : 0;
  }

  void pause() override {
    // A key pressed while the run went on would close the window before
    // the report is read: only one pressed from now on ends the pause.
    // Wine's console takes in what its terminal holds only once a program
    // waits on it, and does not say so: wait a moment, then drop what
    // came, a few times over. Three rounds of 50 ms took in every key
    // typed ahead under Wine 8's terminal console.
    constexpr int rounds = 3;
    constexpr DWORD round_milliseconds = 50;
    const HANDLE input = calls_.GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(calls_, input))
      for (int round = 0; round < rounds; ++round) {
        calls_.WaitForSingleObject(input, round_milliseconds);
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
    const std::optional<std::wstring> wide = text_.to_wide(name);
    if (!wide || wide->empty()) return std::nullopt;
    std::optional<std::string> spelt = text_.to_ansi_exactly(*wide);
    // Held exactly only when it comes back as it was.
    if (!spelt || text_.to_wide(*spelt, CP_ACP) != wide) return std::nullopt;
    spelling_ = std::move(*spelt);
    return spelling_;
  }

  code_page game_code_page() override {
    if (calls_.GetACP() == CP_UTF8)
      return {.shape = code_page::kind::utf8, .lead_bytes = {}};
    CPINFO info;
    if (!calls_.GetCPInfo(CP_ACP, &info) || info.MaxCharSize < 2) return {};
    code_page page{.shape = code_page::kind::double_byte, .lead_bytes = {}};
    // Ranges of lead bytes in pairs, ended by a pair of zeros.
    for (std::size_t at = 0; at + 1 < MAX_LEADBYTES && info.LeadByte[at] != 0;
         at += 2)
      for (unsigned byte = info.LeadByte[at]; byte <= info.LeadByte[at + 1];
           ++byte)
        page.lead_bytes[byte] = true;
    return page;
  }

  std::optional<std::string_view> fold_letter_case(
      std::string_view spelling) override {
    // As the game's narrow file calls take the bytes: what the code page
    // does not spell becomes its default character, and opens a file so
    // named.
    std::optional<std::wstring> wide = text_.to_wide(spelling, CP_ACP);
    if (!wide) return std::nullopt;
    // The mapping by which the system, and Wine, match a name with the
    // file it opens.
    for (wchar_t& c : *wide) c = calls_.RtlUpcaseUnicodeChar(c);
    folded_ = text_.to_utf8(*wide);
    return folded_;
  }

 private:
  static bool is_console(const windows_calls& calls, HANDLE handle) {
    DWORD mode = 0;
    return calls.GetConsoleMode(handle, &mode) != 0;
  }

  const windows_calls& calls_;
  const windows_text text_;
  HANDLE output_;
  bool console_;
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
