#pragma once

#include "host/host.h"

namespace trimwell {

// One run over the client that holds the executable; gives the exit status.
int run(host::system& host);

}  // namespace trimwell
