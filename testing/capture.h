// Collects what the code under test writes to standard output.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace trimwell::testing {

class captured_output {
 public:
  captured_output() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
  ~captured_output() { std::cout.rdbuf(saved_); }
  captured_output(const captured_output&) = delete;
  captured_output& operator=(const captured_output&) = delete;
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};

}  // namespace trimwell::testing
