#pragma once

#include "common/keyed_hash.h"
#include "host/host.h"

namespace trimwell {

// This run's own hash key, from the host's random bytes; the default one
// where the host gives none, which costs only speed on names crafted
// against it.
hash_key random_hash_key(host::system& host);

// One run over the client that holds the executable; gives the exit status:
// 0, or 1 when it had to stop halfway.
int run(host::system& host);

}  // namespace trimwell
