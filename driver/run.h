#pragma once

#include "host/host.h"

namespace trimwell {

// One run over the client that holds the executable; gives the exit status:
// 0, or 1 when it had to stop halfway.
int run(host::system& host);

}  // namespace trimwell
