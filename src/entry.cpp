// The program's entry: the host takes its options, then the game runs.
#include "host/main.h"

int main(int argc, char** argv) { return host_main(argc, argv); }
