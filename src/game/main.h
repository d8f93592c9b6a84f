// The game's main program: run by the host with the command line that is
// left once the host has taken its own options.
#pragma once

int game_main(int argc, char** argv);
