// Runs the built tool as a player would: copied into a client root and
// started there, with standard input at end of file.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/test_host.h"

namespace trimwell::testbed {

struct run_result {
  int status = -1;
  std::string output;
  std::string errors;
  std::map<std::string, std::string> left;  // the tree afterwards, less the
                                            // tool itself
};

// How to start the tool; each left as it is gives the way a player starts
// it.
struct run_options {
  std::vector<std::string> arguments = {};
  std::filesystem::path working_directory = {};  // the client root
  std::function<void()> after_run = {};  // once it has ended, before the
                                         // tree is read
  std::string output = "";  // a file of the test's own; host::closed_output
                            // for a pipe that nobody reads, which gives back
                            // no output
  std::string input = "";   // the bytes on standard input, or
                            // host::closed_input for none at all
};

// Copies the tool (a program built beside the tests) into the client root
// and runs it there.
run_result run_tool(const std::filesystem::path& root,
                    const run_options& options = {});

}  // namespace trimwell::testbed
