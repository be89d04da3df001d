// libFuzzer target: names outside ASCII and effect file bytes, in a
// double-byte code page or UTF-8, both from the input, with a fold as a
// host's: ASCII letters and a few others to capitals, bytes that are no
// UTF-8 to U+FFFD. Whatever the search finds must be what the rule gives:
// a name is named where, before some ".lgo" and within the bytes since the
// one before, the characters from some byte on, each taken by either
// rule of conversion, fold to the name's fold; or where its bytes stand
// there as they are, ASCII letter case aside; or where its fold holds
// ".lgo".
//
// The input: a byte that picks the code page, up to 8 names, each ended by
// '\n', then '\n' again, then the bytes of the files, which a 0xff byte
// separates; the first byte of each file sets the length of its pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "references/effect_files.h"
#include "references/fuzz_input.h"

namespace {

using trimwell::code_page;

code_page page_of(std::uint8_t pick) {
  code_page page{
      .shape = pick % 2 ? code_page::kind::utf8 : code_page::kind::double_byte,
      .lead_bytes = {}};
  for (int byte = 0x81; byte <= 0xfe; ++byte) page.lead_bytes[byte] = true;
  return page;
}

bool well_formed_utf8(std::string_view c) {
  const auto lead = static_cast<unsigned char>(c[0]);
  const std::size_t whole = lead < 0x80   ? 1
                            : lead < 0xe0 ? 2
                            : lead < 0xf0 ? 3
                                          : 4;
  return c.size() == whole && (lead < 0x80 || (lead >= 0xc2 && lead <= 0xf4));
}

// Each character as the code page takes it from the start: a to z as
// capitals; in double-byte pages a trail byte a to z as its capital; in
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

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// Whether the bytes from `from` to `dot` split into characters, each
// beginning there by either rule, whose folds spell `want`.
bool folds_to(const test_fold& fold, std::string_view file, std::size_t from,
              std::size_t dot, std::string_view want) {
  // Where a split from `from` can stand, by how much of `want` it spelt.
  std::vector<std::vector<bool>> reached(
      dot - from + 1, std::vector<bool>(want.size() + 1, false));
  reached[0][0] = true;
  for (std::size_t at = from; at < dot; ++at)
    for (std::size_t spelt = 0; spelt <= want.size(); ++spelt) {
      if (!reached[at - from][spelt]) continue;
      for (std::size_t length = 1; length <= 4 && at + length <= dot;
           ++length) {
        const std::string_view bytes = file.substr(at, length + 4);
        if (!trimwell::begins_character(fold.page, bytes, length)) continue;
        const std::string c =
            trimwell::character_length(fold.page, bytes) == length
                ? std::string(*fold(bytes.substr(0, length)))
                : std::string(*fold("\xef\xbf\xbd"));
        if (want.substr(spelt, c.size()) == c)
          reached[at + length - from][spelt + c.size()] = true;
      }
    }
  return reached[dot - from][want.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const test_fold fold{page_of(data[0]), {}};
  const auto [names, files] = trimwell::fuzzing::take_apart(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 8);
  const trimwell::name_list list = trimwell::make_name_list(names);
  trimwell::model_reference_search search(list, {}, fold, fold.page);
  trimwell::fuzzing::feed_in_pieces(search, files);
  // The most bytes that spell a fold of so many bytes, as the search
  // reads back.
  std::size_t reach = 0;
  for (std::string_view name : names)
    if (!trimwell::is_ascii(name))
      reach = std::max(reach, 4 * fold(name)->size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string want(*fold(names[i]));
    const bool ascii = trimwell::is_ascii(names[i]);
    bool named = lowered(names[i]).find(".lgo") != std::string::npos ||
                 (!ascii && lowered(want).find(".lgo") != std::string::npos);
    for (std::string_view file : files) {
      const std::string low = lowered(file);
      for (std::size_t dot = low.find(".lgo"), begin = 0;
           !named && dot != std::string::npos;
           begin = dot + 1, dot = low.find(".lgo", dot + 1)) {
        // As they stand, letter case aside.
        named = dot - begin >= names[i].size() &&
                low.substr(dot - names[i].size(), names[i].size()) ==
                    lowered(names[i]);
        if (ascii) continue;
        for (std::size_t from = dot;
             !named && from-- > begin && dot - from <= reach;)
          named = folds_to(fold, file, from, dot, want);
      }
    }
    if (search.named(i) != named) std::abort();
  }
  return 0;
}
