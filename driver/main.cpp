/*
 * Holds the system host until run ends and returns its status.
 */
#include <memory>

#include "driver/run.h"
#include "host/host.h"

int main() { return trimwell::run(*trimwell::host::make_system()); }
