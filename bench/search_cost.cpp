// The effect search on its worst inputs against random ones of the same
// sizes, in this process: the names' search built, then one effect file's
// bytes fed to it in the tool's pieces. Prints, for each shape and size,
// the median CPU seconds of the crafted and the random input, and their
// ratio; for each larger size, what its added bytes cost crafted against
// random, which the fixed cost of building the search does not blur; and
// last the most that added bytes cost, over every shape.
//   search_cost [MiB ...]   the file sizes (16 64)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "references/effect_files.h"
#include "testing/fixture.h"

namespace {

using trimwell::testbed::search_shape;

double cpu_seconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Seconds to build the search and feed it the bytes, and how many names
// it found.
// Code page 936's shape, and a fold as a host's costs: each character to
// its own three bytes, ASCII letters to capitals.
trimwell::code_page double_byte() {
  trimwell::code_page page{.shape = trimwell::code_page::kind::double_byte,
                           .lead_bytes = {}};
  for (int byte = 0x81; byte <= 0xfe; ++byte) page.lead_bytes[byte] = true;
  return page;
}
struct three_byte_fold {
  std::optional<std::string_view> operator()(std::string_view bytes) const {
    folded.clear();
    const trimwell::code_page page = double_byte();
    while (!bytes.empty()) {
      const std::size_t length = trimwell::character_length(page, bytes);
      if (length == 2) {
        folded += '\xe4';
        folded += bytes.substr(0, 2);
      } else {
        const char c = bytes[0];
        folded += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      }
      bytes.remove_prefix(length);
    }
    return std::string_view(folded);
  }
  mutable std::string folded;
};

double search_once(const trimwell::testbed::search_case& input,
                   std::size_t& named, bool folds) {
  std::vector<std::string_view> views(input.names.begin(), input.names.end());
  const trimwell::name_list names = trimwell::make_name_list(views);
  double start = cpu_seconds();
  const three_byte_fold fold;
  trimwell::model_reference_search search(
      names, {0x9e3779b97f4a7c15, 0xd1b54a32d192ed03},
      folds ? trimwell::held_letter_case_fold(fold)
            : trimwell::held_letter_case_fold(trimwell::bytes_only),
      folds ? double_byte() : trimwell::code_page{});
  if (std::getenv("SEARCH_FEED_ONLY")) start = cpu_seconds();
  std::string_view bytes = input.bytes;
  while (!bytes.empty()) {
    const std::span<char> room = search.room_for_bytes();
    const std::size_t count = std::min(room.size(), bytes.size());
    std::copy_n(bytes.data(), count, room.data());
    search.take(count);
    bytes.remove_prefix(count);
  }
  search.end_file();
  const double seconds = cpu_seconds() - start;
  named = 0;
  for (std::size_t at = 0; at < names.size(); ++at) named += search.named(at);
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int at = 1; at < argc; ++at) sizes.push_back(std::stoul(argv[at]));
  if (sizes.empty()) sizes = {16, 64};
  const int runs =
      std::getenv("SEARCH_RUNS") ? std::atoi(std::getenv("SEARCH_RUNS")) : 5;
  const struct {
    const char* what;
    search_shape shape;
    std::size_t k;
  } shapes[] = {
      {"binary k=8", search_shape::binary, 8},
      {"binary k=12", search_shape::binary, 12},
      {"binary k=16", search_shape::binary, 16},
      {"binary k=18", search_shape::binary, 18},
      {"15 levels of 15 bytes", search_shape::long_edges, 15},
      {"b and a run", search_shape::one_long_run, 0},
      {"a shared ending", search_shape::shared_ending, 0},
      {"ends of one string", search_shape::ends_of_one, 0},
      {"runs of a", search_shape::runs, 0},
      {"dots", search_shape::dots, 10},
      {"mixed lengths k=16", search_shape::mixed_lengths, 16},
      {"fold run k=82, 936", search_shape::fold_run, 82},
      {"fold runs apart k=82, 936", search_shape::fold_runs_apart, 82},
  };
  std::printf("%-24s %6s %9s %9s %7s\n", "shape", "MiB", "crafted", "random",
              "ratio");
  double worst_added = 0;
  const char* only = std::getenv("SEARCH_SHAPE");
  for (const auto& s : shapes) {
    // The smallest file's times, against which the bytes a larger one
    // adds are weighed.
    double first_crafted = 0, first_random = 0;
    for (const std::size_t mib : sizes) {
      if (only && std::string_view(s.what).find(only) == std::string_view::npos)
        continue;
      const auto crafted =
          trimwell::testbed::make_search_case(s.shape, true, s.k, mib << 20);
      const auto random =
          trimwell::testbed::make_search_case(s.shape, false, s.k, mib << 20);
      std::vector<double> a, b;
      std::size_t named_crafted = 0, named_random = 0;
      for (int run = 0; run < runs; ++run) {
        const bool folds = s.shape == search_shape::fold_run ||
                           s.shape == search_shape::fold_runs_apart;
        a.push_back(search_once(crafted, named_crafted, folds));
        b.push_back(search_once(random, named_random, folds));
      }
      const double ratio = median(a) / median(b);
      std::printf("%-24s %6zu %9.3f %9.3f %7.2f  (named %zu, %zu)", s.what, mib,
                  median(a), median(b), ratio, named_crafted, named_random);
      if (mib == sizes.front()) {
        first_crafted = median(a);
        first_random = median(b);
      } else {
        const double added =
            (median(a) - first_crafted) / (median(b) - first_random);
        worst_added = std::max(worst_added, added);
        std::printf("  added bytes %.2f", added);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  std::printf("added bytes, the most over every shape: %.2f\n", worst_added);
  return 0;
}
