#include "host/windows_directory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/paths.h"

namespace trimwell::host {

namespace {

constexpr NTSTATUS delete_pending_status = static_cast<NTSTATUS>(0xC0000056);

// The most bytes one read asks for: its size is a DWORD, and Windows takes
// no more than this at once from some devices.
constexpr DWORD largest_read = 1 << 30;

// The most bytes a name of the system's objects has, in a UNICODE_STRING.
constexpr std::size_t longest_object_name = 0xfffe;

// The room for a piece of a listing, kept across listings: Wine gives at
// most one entry where the room is small.
constexpr std::size_t listing_room = 64 * 1024;

// The first room for the system's name of a file: most fit.
constexpr std::size_t object_name_room = 1024;

class windows_file : public readable_file {
 public:
  windows_file(const windows_calls& calls, const windows_text& text,
               unique_handle handle, std::optional<handle_state> state,
               std::optional<std::string> path)
      : calls_(calls),
        text_(text),
        handle_(std::move(handle)),
        state_(state),
        path_(std::move(path)),
        identity_(file_identity(calls_, handle_.get())) {}

  std::optional<file_state> state_at_open() const override {
    if (!state_) return std::nullopt;
    return told_state(*state_);
  }

  std::uint64_t identity() const override { return identity_.value_or(0); }

  std::optional<std::size_t> read(char* buffer, std::size_t size) override {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(size, largest_read));
    DWORD got = 0;
    if (!calls_.ReadFile(handle_.get(), buffer, chunk, &got, nullptr))
      return std::nullopt;
    return std::min<std::size_t>(got, chunk);
  }

  bool unchanged() override {
    // Not shared for deletion, the open file cannot be renamed by a
    // Windows program meanwhile; a Unix one under Wine can, which the
    // path's file tells.
    handle_state now;
    if (!state_ || !query_state(calls_, handle_.get(), now) ||
        told_state(now) != told_state(*state_))
      return false;
    if (!path_) return true;
    if (!identity_) return false;
    const unique_handle there = open_to_look_at(calls_, text_, *path_);
    return there && file_identity(calls_, there.get()) == identity_;
  }

 private:
  const windows_calls& calls_;
  const windows_text& text_;
  unique_handle handle_;
  std::optional<handle_state> state_;
  std::optional<std::string> path_;
  std::optional<std::uint64_t> identity_;
};

class windows_directory : public directory {
 public:
  windows_directory(const windows_calls& calls, const windows_text& text,
                    unique_handle handle)
      : calls_(calls), text_(text), handle_(std::move(handle)) {
    directory_object_name_ = query_object_name(handle_.get());
  }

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
    unique_handle file = open_entry(name, FILE_GENERIC_READ, share_for(others),
                                    FILE_NON_DIRECTORY_FILE);
    if (!file) return nullptr;
    // Its state is the listing's; only its identity is asked, which a pipe
    // or a device has none of.
    return make_windows_file(calls_, text_, std::move(file));
  }

  deletion delete_file(std::string_view name) override {
    // Never a link that the listing showed: a model that is one stays.
    if (std::binary_search(reparse_points_.begin(), reparse_points_.end(),
                           name))
      return deletion::refused;
    // The entry itself, not what a link leads to: one put in its place
    // since opens as the link, which alone goes. A read-only file refuses
    // to be marked for deletion.
    const unique_handle file =
        open_entry(name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all,
                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    // Windows deletes a marked file when its last handle closes; Wine then
    // removes the Unix file, and where the folder may not be written to,
    // leaves it without a word.
    return file && is_entry(file.get(), name) && mark_for_deletion(file.get())
               ? deletion::marked
               : deletion::refused;
  }

  bool exists(std::string_view name) override {
    return static_cast<bool>(
        open_entry(name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, 0));
  }

  std::optional<entry_look> look_at(std::string_view name) override {
    const unique_handle file =
        open_entry(name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, 0);
    handle_state state;
    if (!file || !query_state(calls_, file.get(), state)) return std::nullopt;
    const std::optional<std::uint64_t> identity =
        file_identity(calls_, file.get());
    if (!identity) return std::nullopt;
    return entry_look{.identity = *identity, .state = told_state(state)};
  }

  bool pending_deletion(std::string_view name) override {
    // A file marked for deletion that another program holds open does not
    // open again; Wine opens it, and tells no such state.
    NTSTATUS status = 0;
    const unique_handle file =
        open_entry(name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all,
                   FILE_OPEN_REPARSE_POINT, &status);
    if (!file) return status == delete_pending_status;
    FILE_STANDARD_INFO standard;
    return calls_.GetFileInformationByHandleEx(file.get(), FileStandardInfo,
                                               &standard, sizeof standard) &&
           standard.DeletePending;
  }

  bool stands_at(const std::string& path) override {
    const unique_handle there =
        open_to_look_at(calls_, text_, path.substr(0, path.size() - 1));
    if (!there) return false;
    const std::optional<std::uint64_t> held =
        file_identity(calls_, handle_.get());
    return held && file_identity(calls_, there.get()) == held;
  }

 private:
  listing list_entries(const visitor& visit) {
    // Through a handle of its own, opened anew from the held one and closed
    // at the listing's end: Wine keeps a copy of all that a handle listed,
    // hundreds of bytes an entry, for as long as the handle stays open, and
    // lists it again unchanged.
    const unique_handle fresh =
        open_relative(L"", FILE_LIST_DIRECTORY | SYNCHRONIZE, share_all,
                      FILE_DIRECTORY_FILE, nullptr);
    if (!fresh) return listing::interrupted;
    // A piece of the listing at a time, into one buffer kept across
    // listings.
    constexpr std::size_t name_offset =
        offsetof(FILE_ID_BOTH_DIR_INFO, FileName);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
      if (!calls_.GetFileInformationByHandleEx(
              fresh.get(), kind, listing_buffer_.data(),
              static_cast<DWORD>(listing_buffer_.size())))
        return calls_.GetLastError() == ERROR_NO_MORE_FILES
                   ? listing::complete
                   : listing::interrupted;
      kind = FileIdBothDirectoryInfo;
      // Each entry is its fixed part, then its name, as long as it says:
      // the last in the piece may end at the piece's very end.
      for (std::size_t at = 0; at + name_offset <= listing_buffer_.size();) {
        FILE_ID_BOTH_DIR_INFO entry;
        std::memcpy(&entry, listing_buffer_.data() + at, name_offset);
        const std::size_t name_at = at + name_offset;
        if (entry.FileNameLength > listing_buffer_.size() - name_at)
          return listing::interrupted;
        const std::size_t name_size = entry.FileNameLength / sizeof(wchar_t);
        name_.resize(name_size);
        std::memcpy(name_.data(), listing_buffer_.data() + name_at,
                    name_size * sizeof(wchar_t));
        // Not itself nor its parent: "." and "..", told without a call.
        const bool dots = (name_size == 1 || name_size == 2) &&
                          name_[0] == L'.' && name_[name_size - 1] == L'.';
        if (!dots) {
          // A name that the system cannot spell leaves the listing
          // broken off where it stands.
          if (!text_.to_utf8(name_, entry_name_)) return listing::interrupted;
          // Windows marks a link as a reparse point.
          if (entry.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            reparse_points_.push_back(entry_name_);
          if (!visit(
                  {.name = entry_name_,
                   .kind = entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY
                               ? entry_kind::directory
                               : entry_kind::file,
                   .identity =
                       static_cast<std::uint64_t>(entry.FileId.QuadPart),
                   .state = file_state{.size = static_cast<std::uint64_t>(
                                           entry.EndOfFile.QuadPart),
                                       .written = entry.LastWriteTime.QuadPart,
                                       .changed = entry.ChangeTime.QuadPart}}))
            return listing::complete;
        }
        if (entry.NextEntryOffset == 0) break;
        at += entry.NextEntryOffset;
      }
    }
  }

  // Opens the entry of the name relative to the directory's handle, with
  // the name as it stands: no rule of paths applies to it. Gives the
  // status where it fails.
  unique_handle open_entry(std::string_view name, ACCESS_MASK access,
                           ULONG share, ULONG options,
                           NTSTATUS* failed = nullptr) {
    if (name.empty() || !text_.to_wide(name, wide_name_)) return {};
    return open_relative(wide_name_, access, share, options, failed);
  }

  // The empty name opens the directory itself anew.
  unique_handle open_relative(const std::wstring& name, ACCESS_MASK access,
                              ULONG share, ULONG options, NTSTATUS* failed) {
    if (name.size() * sizeof(wchar_t) > longest_object_name) return {};
    UNICODE_STRING object_name;
    object_name.Buffer = const_cast<PWSTR>(name.c_str());
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    // No attributes: an inherited handle, or any other, is not asked for.
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &object_name, 0, handle_.get(),
                               nullptr);
    IO_STATUS_BLOCK io;
    HANDLE file = INVALID_HANDLE_VALUE;
    const NTSTATUS status = calls_.NtCreateFile(
        &file, access, &object, &io, nullptr, 0, share, FILE_OPEN,
        options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status != 0) {
      if (failed) *failed = status;
      return {};
    }
    return {calls_, file};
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
  unique_handle handle_;
  std::vector<char> listing_buffer_ = std::vector<char>(listing_room);
  // The last entry's name as listed and as given, and the last name
  // opened: each keeps its room from one entry to the next.
  std::wstring name_;
  std::string entry_name_;
  std::wstring wide_name_;
  // The names of the links that the listings showed, sorted once each
  // listing ends.
  std::vector<std::string> reparse_points_;
  std::vector<char> name_buffer_ = std::vector<char>(object_name_room);
  std::optional<std::string> directory_object_name_;
};

}  // namespace

std::unique_ptr<readable_file> make_windows_file(
    const windows_calls& calls, const windows_text& text, unique_handle file,
    std::optional<handle_state> state, std::optional<std::string> path) {
  return std::make_unique<windows_file>(calls, text, std::move(file), state,
                                        std::move(path));
}

std::unique_ptr<directory> make_windows_directory(const windows_calls& calls,
                                                  const windows_text& text,
                                                  unique_handle folder) {
  return std::make_unique<windows_directory>(calls, text, std::move(folder));
}

}  // namespace trimwell::host
