/*
 * Runs a copy of the tool inside the given root, with its output and errors going to files, then
 * gathers the exit status, those texts and the tree that remains.
 */
#include "testing/tool_run.h"

#include "host/host.h"
#include "testing/fixture.h"

namespace trimwell::testbed {

run_result run_tool(const fs::path& root, const run_options& options) {
  const fs::path built =
      fs::path(host::make_system()->executable_path().value()).parent_path() /
      host::tool_file_name;
  const fs::path tool = root / host::tool_file_name;
  // Throws if the root already holds a file of that name, so a test's own file is never
  // overwritten.
  fs::copy_file(built, tool);
  temp_directory logs;
  const fs::path output_file =
      options.output.empty() ? logs.path / "out" : fs::path(options.output);
  fs::path input_file = options.input;
  if (options.input != host::closed_input) {
    input_file = logs.path / "in";
    write_file(input_file, options.input);
  }
  run_result result;
  result.status = host::run_program(
      tool.string(), options.arguments,
      (options.working_directory.empty() ? root : options.working_directory)
          .string(),
      input_file.string(), output_file.string(), (logs.path / "err").string());
  if (options.after_run) options.after_run();
  if (options.output.empty()) result.output = read_file(output_file);
  result.errors = read_file(logs.path / "err");
  // Has to come before read_tree, or the copy would appear in left.
  fs::remove(tool);
  result.left = read_tree(root);
  return result;
}

}  // namespace trimwell::testbed
