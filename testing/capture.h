// Collects what the code under test writes to standard output.
#pragma once

#include <string>

#include "host/test_host.h"
#include "testing/fixture.h"

namespace trimwell::testing {

// Standard output goes to a file while the object lives; text() reads what
// has come so far.
class captured_output {
 public:
  captured_output()
      : file_(directory_.path / "output"),
        saved_(host::redirect_output(file_.string())) {}
  ~captured_output() { host::restore_output(saved_); }
  captured_output(const captured_output&) = delete;
  captured_output& operator=(const captured_output&) = delete;
  std::string text() const { return read_file(file_); }

 private:
  temp_directory directory_;
  fs::path file_;
  int saved_;
};

}  // namespace trimwell::testing
