// The program's spine: start-up, the cycle of title screen and level, the
// end-of-level sequences and the shutdown.
#pragma once

// The game's main program, run by the host once it has taken its own
// options out of the argument list.
int game_main(int argc, char** argv);

// What the command line chose.
struct Options {
  int N;        // slider value: 10, or the number after "/d"
  int retrace;  // 1: frames paced by the vertical retrace; 0: "/timer"
};

// Reads the game's options ("/8b", "/nosound", "/aaargh", "/timer", "/d N",
// in any case) into Options, `Sound_CFG.card_type`, `Gore_Flag` and
// `pelkopolku`.
Options ReadOptions(int argc, char** argv);

// Plays one level from slider value N to its end (Esc, defeat or victory),
// then releases the graphics and gives the keyboard back to the BIOS.
void PlayLevel(int N, int retrace);
