#include "host/test_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

std::optional<bool> still_runs_on_terminal(const std::string& program,
                                           const std::string& working_directory,
                                           const std::string& typed_ahead,
                                           const std::string& text) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
    return std::nullopt;
  const std::string device = ptsname(terminal);
  // Opened once here, so that what is typed waits in its input.
  const int keeper = open(device.c_str(), O_RDWR | O_NOCTTY);
  if (keeper < 0 || write(terminal, typed_ahead.data(), typed_ahead.size()) !=
                        static_cast<ssize_t>(typed_ahead.size()))
    throw std::runtime_error("the terminal takes no keys");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    setsid();
    const int own = open(device.c_str(), O_RDWR);
    if (own < 0 || dup2(own, 0) < 0 || dup2(own, 1) < 0 || dup2(own, 2) < 0 ||
        chdir(working_directory.c_str()) != 0)
      _exit(127);
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(127);
  }
  close(keeper);
  // Reads the screen for the time given, or until the text shows.
  std::string screen;
  const auto read_screen = [&](std::chrono::milliseconds time, bool until) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (!(until && screen.find(text) != std::string::npos)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd ready{terminal, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char bytes[4096];
      const ssize_t got = read(terminal, bytes, sizeof bytes);
      if (got <= 0) return;
      screen.append(bytes, static_cast<std::size_t>(got));
    }
  };
  read_screen(std::chrono::seconds(30), true);
  read_screen(std::chrono::milliseconds(500), false);
  int status = 0;
  bool running = waitpid(child, &status, WNOHANG) == 0;
  const bool was_running = running;
  // A key ends it; one that a key does not end within seconds, or that
  // never showed the text, is ended, so that no test leaves it behind.
  if (running && write(terminal, "k", 1) == 1)
    for (int tick = 0; tick < 100 && running; ++tick) {
      usleep(100 * 1000);
      running = waitpid(child, &status, WNOHANG) == 0;
    }
  if (running) {
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(terminal);
  return was_running;
}

void set_hidden(const std::string&) {
  // A leading dot is all that hides a file here.
}

void set_environment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace trimwell::host
