// Makes client trees from the command line, for the demo and the benchmark.
//   sample_client demo DIR     the client of a typical run
//   sample_client corpus DIR   tables, valid and damaged, to start fuzzing
//   sample_client synthetic DIR MODELS RECORDS SHARE [EFFECT_FILES [LENGTH]]
//                              a client at scale, for the benchmark, whose
//                              table names SHARE (0 to 1) of the models, with
//                              EFFECT_FILES effect files (2000) whose names
//                              have LENGTH bytes (short ones)
//   sample_client search DIR SHAPE crafted|random K MIB [LENGTH]
//                              a client whose models are a search case's
//                              names (LENGTH bytes each, where given, by
//                              their last bytes), which the table does not
//                              name, and whose one effect file is the
//                              case's MIB MiB of bytes
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "testing/fixture.h"

namespace {

int usage() {
  std::cerr << "usage: sample_client demo DIR\n"
               "       sample_client corpus DIR\n"
               "       sample_client synthetic DIR MODELS RECORDS SHARE "
               "[EFFECT_FILES [LENGTH]]\n"
               "       sample_client search DIR SHAPE crafted|random K MIB "
               "[LENGTH]\n";
  return 2;
}

void write_corpus(const trimwell::testbed::fs::path& directory) {
  using trimwell::testbed::records;
  const std::string long_name(67, 'n');
  const std::pair<const char*, std::string> tables[] = {
      {"typical", records({"fx01.lgo", "fx02.lgo"})},
      {"record-size-81", records({"a.lgo", "b", "c.par"}, 81)},
      {"record-size-4096", records({"fx.old.lgo", ""}, 4096)},
      {"tail", records({"fx"}) + std::string(40, '\x01')},
      {"header-only", records({})},
      {"long-names", records({long_name + ".lgo", std::string(71, 'x')})},
      {"short-header", records({}).substr(0, 3)},
      {"record-size-0",
       trimwell::testbed::with_record_size(records({"fx"}), 0)},
      {"record-size-79", records({"fx"}, 79)},
      {"no-zero", records({std::string(72, 'n')})},
  };
  trimwell::testbed::fs::create_directories(directory);
  for (const auto& [name, bytes] : tables)
    trimwell::testbed::write_file(directory / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  namespace testbed = trimwell::testbed;
  if (argc < 3) return usage();
  const std::string kind = argv[1];
  const testbed::fs::path root = argv[2];
  try {
    if (kind == "demo" && argc == 3) {
      testbed::make_client(root, testbed::demo_client());
      return 0;
    }
    if (kind == "synthetic" && argc >= 6 && argc <= 8) {
      // The share of the models that the table names: a fraction.
      const double share = std::stod(argv[5]);
      if (!(share >= 0 && share <= 1)) return usage();
      testbed::make_synthetic_client(
          root, {.models = std::stoul(argv[3]),
                 .records = std::stoul(argv[4]),
                 .referenced = share,
                 .effect_files = argc > 6 ? std::stoul(argv[6]) : 2000,
                 .effect_name_length = argc > 7 ? std::stoul(argv[7]) : 0});
      return 0;
    }
    if (kind == "search" && (argc == 7 || argc == 8)) {
      const std::string shape = argv[3];
      const auto found =
          std::find(std::begin(testbed::search_shape_names),
                    std::end(testbed::search_shape_names), shape);
      if (found == std::end(testbed::search_shape_names)) return usage();
      testbed::make_search_client(
          root,
          static_cast<testbed::search_shape>(
              found - std::begin(testbed::search_shape_names)),
          std::string_view(argv[4]) == "crafted", std::stoul(argv[5]),
          std::stoul(argv[6]) << 20, argc == 8 ? std::stoul(argv[7]) : 0);
      return 0;
    }
    if (kind == "corpus" && argc == 3) {
      write_corpus(root);
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "sample_client: " << e.what() << '\n';
    return 1;
  }
  return usage();
}
