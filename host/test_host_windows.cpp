#include "host/test_host.h"

#include <windows.h>
// After windows.h.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace trimwell::host {

const char* const tool_file_name = "trimwell.exe";
const char* const line_end = "\r\n";
const std::size_t longest_program_path = MAX_PATH - 1;
const char* const closed_output = "<closed pipe>";

namespace {

HANDLE open_inheritable(const std::string& path, DWORD access,
                        DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  const HANDLE file =
      CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot open " + path);
  return file;
}

std::string quote(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

int run_program(const std::string& program,
                const std::vector<std::string>& arguments,
                const std::string& working_directory,
                const std::string& output_file, const std::string& error_file) {
  std::string command_line = quote(program);
  for (const std::string& argument : arguments) {
    command_line += ' ';
    command_line += quote(argument);
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = open_inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  if (output_file == closed_output) {
    // A pipe's reading end, closed before the program writes a byte.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE reading = nullptr;
    if (!CreatePipe(&reading, &startup.hStdOutput, &inherit, 0))
      throw std::runtime_error("cannot make a pipe");
    CloseHandle(reading);
  } else {
    startup.hStdOutput =
        open_inheritable(output_file, GENERIC_WRITE, CREATE_ALWAYS);
  }
  startup.hStdError =
      open_inheritable(error_file, GENERIC_WRITE, CREATE_ALWAYS);

  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(
      program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
      working_directory.c_str(), &startup, &process);
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) throw std::runtime_error("cannot start " + program);

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

std::string pause_output() {
  // The interpreter's own words, which differ between Windows and Wine.
  char directory[MAX_PATH];
  GetTempPathA(MAX_PATH, directory);
  const std::string output = std::string(directory) + "trimwell-pause.txt";
  const std::string errors = std::string(directory) + "trimwell-pause.err";
  const char* interpreter = std::getenv("COMSPEC");
  run_program(interpreter ? interpreter : "C:\\windows\\system32\\cmd.exe",
              {"/c", "PAUSE"}, directory, output, errors);
  std::ifstream file(output, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(file), {});
  file.close();
  DeleteFileA(output.c_str());
  DeleteFileA(errors.c_str());
  return text;
}

bool make_fifo(const std::string&) {
  // Windows pipes live in their own namespace, not among files.
  return false;
}

std::shared_ptr<void> lock_file(const std::string& path) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<void>(file, CloseHandle);
}

int redirect_output(const std::string& path) {
  std::fflush(stdout);
  // Binary, so that what the tool writes comes back byte for byte.
  const int file =
      _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
            _S_IREAD | _S_IWRITE);
  if (file < 0) throw std::runtime_error("cannot open " + path);
  const int saved = _dup(1);
  _dup2(file, 1);
  _close(file);
  return saved;
}

void restore_output(int saved) {
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
}

void set_environment(const std::string& name, const std::string& value) {
  SetEnvironmentVariableA(name.c_str(),
                          value.empty() ? nullptr : value.c_str());
}

const char* const faulty_tool_file_name = "trimwell_faulty.exe";
// The open asks for the size once itself; the table's size query is the
// second. Allocations are left alone: the C++ library's own come through
// the same function.
const fault_kinds fault_kind_names = {
    .open = "CreateFileA",
    .file_type = "GetFileType",
    .size = "GetFileSizeEx",
    .size_call = 2,
    .read = "ReadFile",
    .list = "FindFirstFileA",
    .list_next = "FindNextFileA",
    .remove = "remove",
    .executable_path = "GetModuleFileNameA",
    .allocate = "",
    .write = "_write",
};

void set_hidden(const std::string& path) {
  SetFileAttributesA(path.c_str(),
                     GetFileAttributesA(path.c_str()) | FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace trimwell::host
