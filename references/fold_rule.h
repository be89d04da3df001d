// The rule that the effect search's walks of folds must agree with, as the
// fuzz target and the tests check it: a fold as a host's, and whether some
// bytes before a ".lgo" spell a name by it, found the plain way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "common/words.h"

namespace trimwell::fold_rule {

using trimwell::code_page;

inline bool well_formed_utf8(std::string_view c) {
  const auto lead = static_cast<unsigned char>(c[0]);
  const std::size_t whole = lead < 0x80   ? 1
                            : lead < 0xe0 ? 2
                            : lead < 0xf0 ? 3
                                          : 4;
  return c.size() == whole && (lead < 0x80 || (lead >= 0xc2 && lead <= 0xf4));
}

// Each character as the code page takes it from the start: a to z as
// capitals; in double-byte pages a trail byte a to z as its capital, and
// the full-width letters a to z (A3 E1 to A3 FA) as theirs (A3 C1 on); in
// UTF-8 U+00E0 to U+00FE but U+00F7 as U+00C0 on, and each run of bytes
// that is no character as U+FFFD.
struct test_fold {
  code_page page;
  std::optional<std::string_view> operator()(std::string_view bytes) const {
    folded.clear();
    while (!bytes.empty()) {
      const std::size_t length = trimwell::character_length(page, bytes);
      std::string c(bytes.substr(0, length));
      bytes.remove_prefix(length);
      if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') c[0] ^= 0x20;
      if (page.shape == code_page::kind::double_byte && c.size() == 2 &&
          c[1] >= 'a' && c[1] <= 'z')
        c[1] ^= 0x20;
      if (page.shape == code_page::kind::double_byte && c.size() == 2 &&
          c[0] == '\xa3' && static_cast<unsigned char>(c[1]) >= 0xe1 &&
          static_cast<unsigned char>(c[1]) <= 0xfa)
        c[1] = static_cast<char>(c[1] - 0x20);
      if (page.shape == code_page::kind::utf8) {
        if (!well_formed_utf8(c)) {
          c = "\xef\xbf\xbd";
        } else if (c.size() == 2 && c[0] == '\xc3' &&
                   static_cast<unsigned char>(c[1]) >= 0xa0 &&
                   static_cast<unsigned char>(c[1]) <= 0xbe && c[1] != '\xb7') {
          c[1] = static_cast<char>(c[1] - 0x20);
        }
      }
      folded += c;
    }
    return std::string_view(folded);
  }
  mutable std::string folded;
};

inline std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// Whether the bytes from some byte at or after lowest to the dot split
// into characters, each beginning there by either rule, whose folds spell
// `want`: leftward from the dot, by how much of want's end each byte's
// splits spell.
inline bool spelt_before(const test_fold& fold, std::string_view file,
                         std::size_t lowest, std::size_t dot,
                         std::string_view want) {
  std::vector<std::vector<bool>> spelt(
      dot - lowest + 1, std::vector<bool>(want.size() + 1, false));
  spelt[dot - lowest][0] = true;
  for (std::size_t at = dot; at-- > lowest;)
    for (std::size_t length = 1; length <= 4 && at + length <= dot; ++length) {
      const std::string_view bytes = file.substr(at, length + 4);
      if (!trimwell::begins_character(fold.page, bytes, length)) continue;
      const std::string c =
          trimwell::character_length(fold.page, bytes) == length
              ? std::string(*fold(bytes.substr(0, length)))
              : std::string(*fold("\xef\xbf\xbd"));
      const std::vector<bool>& after = spelt[at + length - lowest];
      for (std::size_t known = 0; known + c.size() <= want.size(); ++known)
        if (after[known] &&
            want.substr(want.size() - known - c.size(), c.size()) == c)
          spelt[at - lowest][known + c.size()] = true;
      if (spelt[at - lowest][want.size()]) return true;
    }
  return false;
}

// Which names some file names by the rule: a name is named where, before
// some ".lgo" and within the bytes since the one before, the characters
// from some byte on, each taken by either rule of conversion, fold to the
// name's fold; or where its bytes stand there as they are, ASCII letter
// case aside; or where its fold holds ".lgo".
inline std::vector<bool> named_by_rule(
    const test_fold& fold, const std::vector<std::string_view>& names,
    const std::vector<std::string_view>& files) {
  // The most bytes that spell a fold of so many bytes, as the search
  // reads back.
  std::size_t reach = 0;
  for (std::string_view name : names)
    if (!is_ascii(name)) reach = std::max(reach, 4 * fold(name)->size());
  std::vector<bool> result;
  for (std::string_view name : names) {
    const std::string want(*fold(name));
    const bool ascii = is_ascii(name);
    bool named = lowered(name).find(".lgo") != std::string::npos ||
                 (!ascii && lowered(want).find(".lgo") != std::string::npos);
    for (std::string_view file : files) {
      const std::string low = lowered(file);
      for (std::size_t dot = low.find(".lgo"), begin = 0;
           !named && dot != std::string::npos;
           begin = dot + 1, dot = low.find(".lgo", dot + 1)) {
        // As they stand, letter case aside.
        named = dot - begin >= name.size() &&
                low.substr(dot - name.size(), name.size()) == lowered(name);
        if (ascii) continue;
        named = named ||
                (dot > begin &&
                 spelt_before(fold, file, dot - std::min(dot - begin, reach),
                              dot, want));
      }
    }
    result.push_back(named);
  }
  return result;
}

}  // namespace trimwell::fold_rule
