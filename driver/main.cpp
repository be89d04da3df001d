#include <memory>

#include "driver/run.h"
#include "host/host.h"

int main() {
  const std::unique_ptr<trimwell::host::system> host =
      trimwell::host::make_system();
  // Whatever escapes the run is still told to the player before the window
  // closes.
  try {
    return trimwell::run(*host);
  } catch (...) {
    host->write_output("[error] Unknown error!\n");
    host->pause();
    return 1;
  }
}
