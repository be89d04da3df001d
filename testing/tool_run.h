// Runs the built tool as a player would: copied into a client root and
// started there, with standard input at end of file.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/test_host.h"

namespace trimwell::testing {

struct run_result {
  int status = -1;
  std::string output;
  std::string errors;
  std::map<std::string, std::string> left;  // the tree afterwards, less the
                                            // tool itself
};

// Copies the tool (a program built beside the tests) into the client root
// and runs it there; after_run is called once it has ended, before the
// tree is read. With output set to host::closed_output, the tool writes
// into a pipe that nobody reads, and output comes back empty.
run_result run_tool(const std::filesystem::path& root,
                    const std::vector<std::string>& arguments = {},
                    const std::filesystem::path& working_directory = {},
                    const std::function<void()>& after_run = {},
                    const std::string& tool_name = host::tool_file_name,
                    const std::string& output = "");

}  // namespace trimwell::testing
