#include "platform/host_main.h"

#include <cstdio>

// Placeholder until the hosts exist: the game cannot run yet.
int host_main(int, char**) {
  std::fprintf(stderr, "morvek: no host is built yet\n");
  return 1;
}
