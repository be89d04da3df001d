#pragma once

namespace trimwell {

// Writes the two banner lines and an empty line.
void print_banner();

// One run over the client that holds the executable; gives the exit status.
int run();

}  // namespace trimwell
