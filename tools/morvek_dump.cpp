// morvek_dump: plays a module without a card and prints, tick by tick, the
// song position and every sounding music channel's rate and final volume,
// the numbers a card driver receives. For debugging the player and for
// comparing runs.
//
//   morvek_dump FILE [TICKS] [CHANNELS]
//
// TICKS defaults to 384, CHANNELS (music voices) to the game's 18. A channel
// is printed as  c<n>:<rate>Hz/<volume>  with a "*" when it starts its sample
// at that tick and "b" when it is a background (released) note.
#include <cstdio>
#include <cstdlib>

#include "music/frontend.h"
#include "music/loader.h"
#include "music/period.h"
#include "music/tracker.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [TICKS] [CHANNELS]\n", argv[0]);
    return 2;
  }
  const long ticks = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 384;
  const long voices = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 18;
  Sound_CFG = SoundConfig{};
  if (Init_Card(26) == 3) {
    std::fprintf(stderr, "%s: no memory for the sample store\n", argv[0]);
    return 1;
  }
  Sound_CFG.music_channels = static_cast<int32_t>(voices < 0 ? 0 : voices > 32 ? 32 : voices);
  if (Load_IT(argv[1]) != 1) {
    std::fprintf(stderr, "%s: cannot load %s\n", argv[0], argv[1]);
    return 1;
  }
  std::printf("# %d orders, %d instruments, %d samples, %d patterns, %d bytes of samples\n",
              it_mod.ord_num, it_mod.ins_num, it_mod.smp_num, it_mod.pat_num, DRAM_Stack);
  Play(0);
  for (long i = 0; i < ticks; ++i) {
    const PlayerState& ps = Player_State;
    const int order = ps.order, row = ps.row, tick = ps.tick;
    Tracker();
    std::printf("%3d %3d %2d t%-3d s%-2d g%-3d |", order, row, tick, ps.tempo, ps.speed,
                ps.global_volume);
    for (int c = 0; c < Sound_CFG.music_channels; ++c) {
      Channel& ch = Player_State.chan[c];
      if (ch.status == CH_FREE) continue;
      std::printf(" c%d:%dHz/%d%s%s", c, GetFrequency(c), Get_Volume(c), ch.trigger ? "*" : "",
                  ch.status == CH_BACKGROUND ? "b" : "");
      ch.trigger = 0;  // what a driver does when it starts the sample
      ch.offset = 0;
    }
    std::printf("\n");
  }
  Deinit_Card();
  return 0;
}
