#include "host/test_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace trimwell::host {

const char* const tool_file_name = "trimwell";
const char* const line_end = "\n";
const std::size_t longest_program_path = PATH_MAX - 1;
const char* const closed_output = "<closed pipe>";
const char* const closed_input = "<closed>";

std::filesystem::path to_path(const std::string& host_path) {
  return host_path;
}

int run_program(const std::string& program,
                const std::vector<std::string>& arguments,
                const std::string& working_directory,
                const std::string& input_file, const std::string& output_file,
                const std::string& error_file) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // A pipe's reading end, closed before the program writes a byte.
  int closed_pipe[2] = {-1, -1};
  const bool to_closed_pipe = output_file == closed_output;
  if (to_closed_pipe && pipe(closed_pipe) != 0)
    throw std::runtime_error("pipe failed");
  if (to_closed_pipe) close(closed_pipe[0]);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Ignored signals stay ignored across exec: start from the defaults.
    signal(SIGPIPE, SIG_DFL);
    const bool no_input = input_file == closed_input;
    const int in = no_input ? 0 : open(input_file.c_str(), O_RDONLY);
    const int out = to_closed_pipe ? closed_pipe[1]
                                   : open(output_file.c_str(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err =
        open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || (!no_input && dup2(in, 0) < 0) ||
        dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(working_directory.c_str()) != 0)
      _exit(127);
    if (no_input) close(0);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (to_closed_pipe) close(closed_pipe[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string pause_output() { return "Press any key to continue . . . "; }

bool make_fifo(const std::string& path) {
  return mkfifo(path.c_str(), 0644) == 0;
}

std::shared_ptr<void> lock_file(const std::string&) {
  // Advisory locks bind only those who ask, and root reads any file.
  return nullptr;
}

std::shared_ptr<void> hold_for_writing(const std::string&) {
  // A writer here shuts no reader out: the reader checks the file instead.
  return nullptr;
}

const bool readers_keep_writers_out = false;

std::size_t count_open_handles() {
  // The listing's own descriptor counts each time alike.
  const std::filesystem::directory_iterator descriptors("/proc/self/fd");
  return static_cast<std::size_t>(
      std::distance(begin(descriptors), end(descriptors)));
}

std::optional<int> as_unprivileged_user(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // nobody's ids; a user who is no root already is one without
    // privileges.
    const uid_t nobody = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
         setresuid(nobody, nobody, nobody) != 0))
      _exit(125);
    _exit(body());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  if (!WIFEXITED(status)) return 128;
  if (WEXITSTATUS(status) == 125) return std::nullopt;
  return WEXITSTATUS(status);
}

void set_hidden(const std::string&) {
  // A leading dot is all that hides a file here.
}

}  // namespace trimwell::host
