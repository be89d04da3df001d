#include "host/windows_text.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "common/names.h"
#include "common/paths.h"

namespace trimwell::host {

namespace {

// A count of characters as the conversions take it: none past int's
// range, which a cast would wrap.
std::optional<int> int_size(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  return static_cast<int>(size);
}

}  // namespace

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
  const std::optional<int> size = int_size(text.size());
  if (!size) return false;
  const int length = calls_.MultiByteToWideChar(code_page, flags, text.data(),
                                                *size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  return calls_.MultiByteToWideChar(code_page, flags, text.data(), *size,
                                    wide.data(), length) == length;
}

std::optional<std::wstring> windows_text::to_wide(std::string_view text,
                                                  UINT code_page,
                                                  DWORD flags) const {
  std::wstring wide;
  if (!to_wide(text, wide, code_page, flags)) return std::nullopt;
  return wide;
}

bool windows_text::to_utf8(std::wstring_view wide, std::string& text) const {
  if (std::all_of(wide.begin(), wide.end(),
                  [](wchar_t c) { return c < 0x80; })) {
    text.resize(wide.size());
    std::copy(wide.begin(), wide.end(), text.begin());
    return true;
  }
  const std::optional<int> size = int_size(wide.size());
  if (!size) return false;
  const int length = calls_.WideCharToMultiByte(CP_UTF8, 0, wide.data(), *size,
                                                nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  text.resize(static_cast<std::size_t>(length));
  return calls_.WideCharToMultiByte(CP_UTF8, 0, wide.data(), *size, text.data(),
                                    length, nullptr, nullptr) == length;
}

std::optional<std::string> windows_text::to_utf8(std::wstring_view wide) const {
  std::string text;
  if (!to_utf8(wide, text)) return std::nullopt;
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
  const std::optional<int> size = int_size(wide.size());
  if (!size) return std::nullopt;
  const int length = calls_.WideCharToMultiByte(
      code_page, flags, wide.data(), *size, nullptr, 0, fallback, used_out);
  if (length <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  if (calls_.WideCharToMultiByte(code_page, flags, wide.data(), *size,
                                 text.data(), length, fallback,
                                 used_out) != length)
    return std::nullopt;
  if (replaced) *replaced = used;
  return text;
}

std::optional<std::string> windows_text::to_ansi(std::wstring_view wide) const {
  return to_ansi(wide, nullptr);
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

}  // namespace trimwell::host
