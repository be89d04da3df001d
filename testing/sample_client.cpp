// Makes client trees from the command line, for the demo and the benchmark.
//   sample_client demo DIR
#include <cstdlib>
#include <iostream>
#include <string>

#include "testing/fixture.h"

namespace {

int usage() {
  std::cerr << "usage: sample_client demo DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace testing = trimwell::testing;
  if (argc < 3) return usage();
  const std::string kind = argv[1];
  const testing::fs::path root = argv[2];
  try {
    if (kind == "demo" && argc == 3) {
      testing::make_client(root, testing::demo_client());
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "sample_client: " << e.what() << '\n';
    return 1;
  }
  return usage();
}
