/*
 * Runs programs, holds files open and asks the system for the tests, on Windows. Paths and text
 * come in as UTF-8 and pass through wide() before a system call sees them. run_program carries
 * most of the work: it quotes the arguments into one command line, opens inheritable handles for
 * the three standard streams, starts the program and waits for its exit status. pause_output
 * builds on it, and set_environment changes what it hands down. Services that have no counterpart
 * here answer false or nothing.
 */
#include "host/test_host.h"

#include <windows.h>

#include "host/windows_calls.h"
#include "host/windows_text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace trimwell::host {

const char* const tool_file_name = "trimwell.exe";
const char* const line_end = "\r\n";
// MAX_PATH is 260 and counts the terminating null, which leaves 259 characters.
const std::size_t longest_program_path = MAX_PATH - 1;
const char* const closed_output = "<closed pipe>";
const char* const closed_input = "<closed>";

namespace {

// Text that cannot be converted becomes an empty string, so the caller's system call gets an empty
// name instead of an exception.
std::wstring wide(const std::string& text) {
  return windows_text(system_calls()).to_wide(text).value_or(std::wstring());
}

std::string utf8(const std::wstring& text) {
  return windows_text(system_calls()).to_utf8(text).value_or(std::string());
}

HANDLE open_inheritable(const std::string& path, DWORD access,
                        DWORD disposition) {
  // TRUE makes the handle inheritable: CreateProcessW passes on only handles so marked, even when
  // told to inherit.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  const HANDLE file = CreateFileW(wide(path).c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot open " + path);
  return file;
}

// Windows hands a program one command line, which the program splits itself. An empty argument
// must become "" or it would vanish, and a quote inside gets a backslash: say "hi" turns into "say
// \"hi\"".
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

std::filesystem::path to_path(const std::string& host_path) {
  return wide(host_path);
}

int run_program(const std::string& program,
                const std::vector<std::string>& arguments,
                const std::string& working_directory,
                const std::string& input_file, const std::string& output_file,
                const std::string& error_file) {
  std::string command_line = quote(program);
  for (const std::string& argument : arguments) {
    command_line += ' ';
    command_line += quote(argument);
  }
  // Kept in a variable that is not const, because CreateProcessW may write into the command line
  // it is given.
  std::wstring command = wide(command_line);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput =
      input_file == closed_input
          ? nullptr
          : open_inheritable(input_file, GENERIC_READ, OPEN_EXISTING);
  if (output_file == closed_output) {
    // A pipe's reading end, closed before the program writes a byte.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    // Both ends are created inheritable, so the reading end must be closed before the program
    // starts: a copy of it in the child would keep the pipe whole, and writes would not fail.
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
  // The program's path is given apart from the command line, so Windows need not work out where
  // its name ends. The null environment hands down this process's own, with what set_environment
  // put there.
  const BOOL started = CreateProcessW(
      wide(program).c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
      wide(working_directory).c_str(), &startup, &process);
  // The child has its own copies by now. Closing these before the check on started releases them
  // whether or not the program ran.
  if (startup.hStdInput) CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) throw std::runtime_error("cannot start " + program);

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A status above the range of int turns negative: 0xC0000005, an access violation, comes out as
  // -1073741819.
  return static_cast<int>(status);
}

std::string pause_output() {
  // The interpreter's own words, which differ between Windows and Wine.
  wchar_t directory[MAX_PATH];
  GetTempPathW(MAX_PATH, directory);
  const std::wstring output = std::wstring(directory) + L"trimwell-pause.txt";
  const std::wstring errors = std::wstring(directory) + L"trimwell-pause.err";
  const wchar_t* interpreter = _wgetenv(L"COMSPEC");
  // NUL is at end of file from the first read, so PAUSE returns without waiting for a key.
  run_program(
      utf8(interpreter ? interpreter : L"C:\\windows\\system32\\cmd.exe"),
      {"/c", "PAUSE"}, utf8(directory), "NUL", utf8(output), utf8(errors));
  // Binary mode keeps line ends as the interpreter wrote them.
  std::ifstream file(std::filesystem::path(output), std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(file), {});
  // Closed first, since an open stream can keep the file from being deleted.
  file.close();
  DeleteFileW(output.c_str());
  DeleteFileW(errors.c_str());
  return text;
}

bool make_fifo(const std::string&) {
  // Windows pipes live in their own namespace, not among files.
  return false;
}

// A share mode of 0 refuses any other open, for reading, writing or deleting, while the handle
// lives. The last copy of the pointer closes it; a file that does not open gives null too.
std::shared_ptr<void> lock_file(const std::string& path) {
  const HANDLE file =
      CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<void>(file, CloseHandle);
}

// An open that does not itself share writing fails while this handle is held, even though this one
// shares everything.
std::shared_ptr<void> hold_for_writing(const std::string& path) {
  const HANDLE file =
      CreateFileW(wide(path).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<void>(file, CloseHandle);
}

const bool readers_keep_writers_out = true;

std::size_t count_open_handles() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

std::optional<int> as_unprivileged_user(const std::function<int()>&) {
  // Under Wine every process is the Unix user's.
  return std::nullopt;
}

std::optional<bool> still_runs_on_terminal(const std::string&,
                                           const std::string&,
                                           const std::string&,
                                           const std::string&) {
  // Wine's console sits on a Unix terminal: the tests under tmux try it.
  return std::nullopt;
}

void set_hidden(const std::string& path) {
  const std::wstring name = wide(path);
  // The mark is added to the attributes already there, since the call replaces the whole set.
  SetFileAttributesW(name.c_str(),
                     GetFileAttributesW(name.c_str()) | FILE_ATTRIBUTE_HIDDEN);
}

void set_environment(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

}  // namespace trimwell::host
