// Chooses and starts the host (SDL window or headless), takes the host's own
// long options out of the argument list, then runs the game's main program
// with what is left.
#pragma once

int host_main(int argc, char** argv);
