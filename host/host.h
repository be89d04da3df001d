// The few host services the tool needs, one implementation file per host.
#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace trimwell::host {

// Separator of the host's paths: '\' on Windows, '/' on POSIX.
extern const char path_separator;

// Full path of the running executable, however long it is. Throws
// std::runtime_error when the host cannot tell it.
std::string executable_path();

// The path less its last component and the separator before it; a root
// directory keeps its separator.
std::string remove_file_spec(const std::string& path);

// Opens an existing file for reading; a directory never opens.
bool open_for_reading(std::ifstream& stream, const std::string& path,
                      std::ios::openmode mode);

// Calls visit with the name of every entry of the directory that is not a
// directory, in the host's order. The path ends with a separator. A
// directory that cannot be listed gives no names.
void list_files(const std::string& directory,
                const std::function<void(const char* name)>& visit);

// Deletes a file; never a directory, never a read-only file. True when the
// file is gone.
bool delete_file(const std::string& path);

// Waits for a key press, the way the host's console does it.
void pause();

}  // namespace trimwell::host
