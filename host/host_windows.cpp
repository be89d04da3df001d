#include "host/host.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/names.h"
#include "host/windows_calls.h"
#include "host/windows_directory.h"
#include "host/windows_handles.h"
#include "host/windows_text.h"

namespace trimwell::host {

const path_style native_style = path_style::windows;

namespace {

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
    const std::optional<std::wstring> wide = text_.wide_path(path);
    if (!wide) return nullptr;
    unique_handle file(
        calls_, calls_.CreateFileW(wide->c_str(), GENERIC_READ,
                                   share_for(others), nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    handle_state state;
    if (!file || calls_.GetFileType(file.get()) != FILE_TYPE_DISK ||
        !query_state(calls_, file.get(), state))
      return nullptr;
    return make_windows_file(calls_, text_, std::move(file), state, path);
  }

  opened_directory open_directory(const std::string& path) override {
    // Without the separator at its end, which names the directory's
    // contents rather than itself.
    const std::optional<std::wstring> wide =
        text_.wide_path(path.substr(0, path.size() - 1));
    if (!wide) return {nullptr, listing::refused};
    unique_handle folder(
        calls_,
        calls_.CreateFileW(
            wide->c_str(),
            FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return {nullptr, missing_or_refused(*wide)};
    // Backup semantics open a file too: that is no directory to list.
    FILE_BASIC_INFO state;
    if (!basic_info(calls_, folder.get(), state) ||
        !(state.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return {nullptr, listing::refused};
    return {make_windows_directory(calls_, text_, std::move(folder)),
            listing::complete};
  }

  bool write_output(std::string_view bytes) override {
    // A console shows every character as the file system spells it; a
    // file or a pipe gets the ANSI code page, as the game's own tools do.
    // A line that does not convert is lost, as one that cannot be
    // written is.
    if (console_) {
      const std::optional<std::wstring> wide = text_.to_wide(bytes);
      return wide &&
             write_whole(with_crlf(*wide),
                         [&](const wchar_t* text, DWORD size, DWORD* written) {
                           return calls_.WriteConsoleW(output_, text, size,
                                                       written, nullptr);
                         });
    }
    std::optional<std::string> shown;
    if (is_ascii(bytes)) {
      shown.emplace(bytes);
    } else if (const std::optional<std::wstring> wide = text_.to_wide(bytes)) {
      shown = text_.to_ansi(*wide);
    }
    return shown &&
           write_whole(with_crlf(*shown), [&](const char* text, DWORD size,
                                              DWORD* written) {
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
    if (!text_.to_utf8(*wide, folded_)) return std::nullopt;
    return folded_;
  }

 private:
  // Why a folder at the path did not open, as its last error tells: missing
  // only where a search in it finds no such folder either, and its parent
  // does not list it. A link that leads nowhere is something that stands
  // there, and Wine tells it only so.
  listing missing_or_refused(const std::wstring& path) {
    const DWORD error = calls_.GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      return listing::refused;
    WIN32_FIND_DATAW entry;
    if (unique_search(calls_,
                      calls_.FindFirstFileW((path + L"\\*.*").c_str(), &entry)))
      return listing::refused;
    const DWORD why = calls_.GetLastError();
    if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND &&
        why != ERROR_DIRECTORY)
      return listing::refused;
    return unique_search(calls_, calls_.FindFirstFileW(path.c_str(), &entry))
               ? listing::refused
               : listing::missing;
  }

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
