// libFuzzer target: names outside ASCII and effect file bytes, in a
// double-byte code page or UTF-8, both from the input, with a fold as a
// host's: ASCII letters and a few others to capitals, bytes that are no
// UTF-8 to U+FFFD. Whatever the search finds must be what the plain rule
// of fold_rule.h gives.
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
#include "references/fold_rule.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const trimwell::fold_rule::test_fold fold{page_of(data[0]), {}};
  const auto [names, files] = trimwell::fuzzing::take_apart(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 8);
  const trimwell::name_list list = trimwell::make_name_list(names);
  trimwell::model_reference_search search(list, {}, fold, fold.page);
  trimwell::fuzzing::feed_in_pieces(search, files);
  const std::vector<bool> named =
      trimwell::fold_rule::named_by_rule(fold, names, files);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (search.named(i) != named[i]) std::abort();
  return 0;
}
