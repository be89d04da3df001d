// libFuzzer target: names and effect file bytes, both from the input, in
// pieces the input cuts. Whatever the search finds must be what the rule
// gives when each name is sought in each file's whole bytes, a name that
// holds ".lgo" itself being kept as named.
//
// The input: up to 16 names, each ended by '\n', then '\n' again, then the
// bytes of the files, which a 0xff byte separates; the first byte of each
// file sets the length of its pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "references/effect_files.h"
#include "references/fuzz_input.h"

namespace {

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const auto [names, files] = trimwell::fuzzing::take_apart(
      std::string_view(reinterpret_cast<const char*>(data), size), 16);
  const trimwell::name_list list = trimwell::make_name_list(names);
  trimwell::model_reference_search search(list, {});
  trimwell::fuzzing::feed_in_pieces(search, files);
  std::string whole;
  for (std::string_view file : files)
    whole += lowered(file) + '\xff';  // a byte no wanted text holds
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string wanted = lowered(names[i]) + ".lgo";
    const bool named = lowered(names[i]).find(".lgo") != std::string::npos ||
                       (wanted.find('\xff') == std::string::npos &&
                        whole.find(wanted) != std::string::npos);
    if (search.named(i) != named) std::abort();
  }
  return 0;
}
