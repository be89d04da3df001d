#include "common/console.h"

#include <iostream>
#include <streambuf>
#include <string>

#include "host/host.h"

namespace trimwell {

namespace {

// Holds what is written until the flush, then hands it to the host in one
// piece; what the host could not take is dropped, never sent twice.
class host_output final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      pending_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    pending_.append(bytes, static_cast<std::size_t>(count));
    return count;
  }
  int sync() override {
    const bool written = host::write_output(pending_);
    pending_.clear();
    return written ? 0 : -1;
  }

 private:
  std::string pending_;
};

}  // namespace

void open_console() {
  host::prepare_output();
  // Never destroyed: the stream is flushed once more after main returns.
  static host_output* const output = new host_output;
  std::cout.rdbuf(output);
}

void write_line(std::string_view text) {
  // A failed write leaves the stream failed; the next line still goes.
  std::cout.clear();
  std::cout << text << '\n' << std::flush;
}

}  // namespace trimwell
