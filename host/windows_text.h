// Text between UTF-8, UTF-16 and the ANSI code page, through the calls of
// a windows_calls table: the Windows host's and its tests' one conversion.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/windows_calls.h"

namespace trimwell::host {

class windows_text {
 public:
  explicit windows_text(const windows_calls& calls) : calls_(calls) {}
  // Nothing where the bytes spell nothing, with flags that say so.
  std::optional<std::wstring> to_wide(std::string_view text,
                                      UINT code_page = CP_UTF8,
                                      DWORD flags = 0) const;
  // The same into a string that keeps its room; false for nothing.
  bool to_wide(std::string_view text, std::wstring& wide,
               UINT code_page = CP_UTF8, DWORD flags = 0) const;
  // Nothing, or false, where the system fails to convert.
  std::optional<std::string> to_utf8(std::wstring_view wide) const;
  // The same into a string that keeps its room.
  bool to_utf8(std::wstring_view wide, std::string& text) const;
  // The text in the ANSI code page, to be shown: each character it cannot
  // hold as '?', never as a look-alike; nothing where the system fails.
  std::optional<std::string> to_ansi(std::wstring_view wide) const;
  // The text in the ANSI code page, where it holds every character
  // exactly.
  std::optional<std::string> to_ansi_exactly(std::wstring_view wide) const;
  // The path as the wide calls take it: as it stands, whatever its length.
  std::optional<std::wstring> wide_path(const std::string& path) const;

 private:
  std::optional<std::string> to_ansi(std::wstring_view wide,
                                     bool* replaced) const;

  const windows_calls& calls_;
};

}  // namespace trimwell::host
