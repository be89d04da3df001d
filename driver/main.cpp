#include "common/console.h"
#include "driver/run.h"
#include "host/host.h"

int main() {
  trimwell::open_console();
  // Whatever escapes the run is still told to the player before the window
  // closes.
  try {
    return trimwell::run();
  } catch (...) {
    trimwell::write_line("[error] Unknown error!");
    trimwell::host::pause();
    return 1;
  }
}
