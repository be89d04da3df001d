#include "testing/tool_run.h"

#include "host/host.h"
#include "testing/fixture.h"

namespace trimwell::testing {

run_result run_tool(const fs::path& root,
                    const std::vector<std::string>& arguments,
                    const fs::path& working_directory,
                    const std::function<void()>& after_run,
                    const std::string& tool_name, const std::string& output) {
  const fs::path built =
      fs::path(host::make_system()->executable_path().value()).parent_path() /
      tool_name;
  const fs::path tool = root / tool_name;
  fs::copy_file(built, tool);
  temp_directory logs;
  const fs::path output_file =
      output.empty() ? logs.path / "out" : fs::path(output);
  run_result result;
  result.status = host::run_program(
      tool.string(), arguments,
      (working_directory.empty() ? root : working_directory).string(),
      output_file.string(), (logs.path / "err").string());
  if (after_run) after_run();
  if (output.empty()) result.output = read_file(output_file);
  result.errors = read_file(logs.path / "err");
  fs::remove(tool);
  result.left = read_tree(root);
  return result;
}

}  // namespace trimwell::testing
