// Host services that only the tests need.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trimwell::host {

// A path as the host's calls take it (UTF-8 on Windows), as a path of the
// standard library.
std::filesystem::path to_path(const std::string& host_path);

// File name of the built tool beside the test programs.
extern const char* const tool_file_name;

// Longest path of a program that run_program can start: Windows starts
// none past MAX_PATH unless the program declares itself long-path aware.
extern const std::size_t longest_program_path;

// End of a line in the tool's report.
extern const char* const line_end;

// An output file for run_program: a pipe whose reading end is closed.
extern const char* const closed_output;

// An input file for run_program: none, standard input closed.
extern const char* const closed_input;

// Runs the program with the arguments in the working directory, standard
// input from a file, standard output and standard error each to a file.
// Waits for the program only and gives its exit status, or 128 + the
// number of the signal that ended it.
int run_program(const std::string& program,
                const std::vector<std::string>& arguments,
                const std::string& working_directory,
                const std::string& input_file, const std::string& output_file,
                const std::string& error_file);

// What the host's pause writes when standard input is at end of file.
std::string pause_output();

// Makes a named pipe at path; false where the host has none.
bool make_fifo(const std::string& path);

// Holds the file open so that no other process can open it, until what it
// gives goes; null where the host has no such lock.
std::shared_ptr<void> lock_file(const std::string& path);

// Holds the file open for writing, leaving others free to read, write and
// delete it, until what it gives goes; null where a writer keeps no reader
// out.
std::shared_ptr<void> hold_for_writing(const std::string& path);

// Whether a file opened for others to read only keeps writers out.
extern const bool readers_keep_writers_out;

// How many files, directories and other handles the process holds open.
std::size_t count_open_handles();

// Runs body in a process of its own as a user without privileges, who may
// do only what a file's permissions grant, and gives its result; nothing
// where the host has no such user to be.
std::optional<int> as_unprivileged_user(const std::function<int()>& body);

// Runs the program in the working directory on a terminal of its own, on
// which the keys were typed before it started, until its screen shows the
// text; gives whether it still runs a moment later (a key then ends it),
// nothing where the host makes no terminals.
std::optional<bool> still_runs_on_terminal(const std::string& program,
                                           const std::string& working_directory,
                                           const std::string& typed_ahead,
                                           const std::string& text);

// Sets the environment variable for the programs that run_program starts.
void set_environment(const std::string& name, const std::string& value);

// Gives the file the host's hidden mark, where the host has one.
void set_hidden(const std::string& path);

}  // namespace trimwell::host
