// Host services that only the tests need.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trimwell::host {

// File name of the built tool beside the test programs.
extern const char* const tool_file_name;

// Longest path of a program that run_program can start: Windows starts
// none past MAX_PATH unless the program declares itself long-path aware.
extern const std::size_t longest_program_path;

// End of a line in the tool's report.
extern const char* const line_end;

// An output file for run_program: a pipe whose reading end is closed.
extern const char* const closed_output;

// Runs the program with the arguments in the working directory, standard
// input at end of file, standard output and standard error each to a file.
// Waits for the program only and gives its exit status, or 128 + the
// number of the signal that ended it.
int run_program(const std::string& program,
                const std::vector<std::string>& arguments,
                const std::string& working_directory,
                const std::string& output_file, const std::string& error_file);

// What the host's pause writes when standard input is at end of file.
std::string pause_output();

// Makes a named pipe at path; false where the host has none.
bool make_fifo(const std::string& path);

// Holds the file open so that no other process can open it, until what it
// gives goes; null where the host has no such lock.
std::shared_ptr<void> lock_file(const std::string& path);

// Sends standard output to the file, from the descriptor on, and gives
// what restore_output needs to send it back.
int redirect_output(const std::string& path);
void restore_output(int saved);

// Sets a variable of this process's environment, which the programs that
// it starts inherit; an empty value removes it.
void set_environment(const std::string& name, const std::string& value);

// File name of the tool's faulty build beside the test programs, and the
// names under which its fault layer counts the host calls that the fault
// tests fail by name.
extern const char* const faulty_tool_file_name;
struct fault_kinds {
  const char* open;             // opening a file
  const char* file_type;        // telling, at its open, what kind it is
  const char* size;             // telling its size
  unsigned size_call;           // the size query's call on the table
  const char* read;             // reading it
  const char* list;             // starting a listing
  const char* list_next;        // its next entry
  const char* remove;           // deleting a model
  const char* executable_path;  // the path of the running program
  const char* allocate;         // the table's buffer; empty: not failed
  const char* write;            // writing a line
};
extern const fault_kinds fault_kind_names;

// Gives the file the host's hidden mark, where the host has one.
void set_hidden(const std::string& path);

}  // namespace trimwell::host
