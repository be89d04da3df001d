// What a faulty build of the tool is to fail, for the fault tests. Each
// host's fault layer (faults_posix.cpp, faults_windows.cpp) is linked into
// that build with -Wl,--wrap for the host calls it names, so that the
// tool's own calls come there first; the shipped tool is linked without it
// and pays nothing.
//
// TRIMWELL_FAULTS holds rules, separated by commas: KIND[@TEXT]:N fails the
// Nth call of that kind, KIND[@TEXT]:N+ that call and every later one. With
// @TEXT only calls on a path that holds TEXT count; a call on an open file
// or listing counts with the path it was opened by. A failed call fails as
// the host's own would, with its error number set.
// TRIMWELL_FAULT_COUNTS names a file that gets, at exit, a line "KIND N"
// for each kind: how many calls the run made.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace trimwell::testing {

class fault_plan {
 public:
  fault_plan();   // from TRIMWELL_FAULTS
  ~fault_plan();  // writes the counts to TRIMWELL_FAULT_COUNTS

  // Counts the call; true when it is to fail.
  bool fails(const char* kind, const std::string& path);

  // What an open file or listing was opened by.
  void opened(std::uintptr_t handle, const std::string& path);
  void closed(std::uintptr_t handle);
  std::string path_of(std::uintptr_t handle) const;

 private:
  struct rule {
    std::string kind;
    std::string text;  // empty: any call of the kind
    unsigned call = 0;
    bool onward = false;
    unsigned seen = 0;
  };
  std::vector<rule> rules_;
  std::map<std::string, unsigned> counts_;
  std::map<std::uintptr_t, std::string> paths_;
};

}  // namespace trimwell::testing
