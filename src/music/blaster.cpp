// PLACEHOLDER until the Sound Blaster music driver lands: the card does not
// come up (Init returns 1, "no DSP"), so the front end treats it as absent and
// nothing pretends to play. The driver's owner replaces this whole file.
#include "music/blaster.h"

int32_t Blaster_FX_Channel = 0;

int32_t Blaster_Memsize() { return 1048576; }
int Blaster_Init(SoundConfig*) { return 1; }
void Blaster_Deinit() {}
void Blaster_Download() {}
void Blaster_Play() {}
void Blaster_Stop() {}
void Blaster_BPM(int) {}
void Blaster_Player() {}
void Blaster_FX(int, int, int, int) {}
int SBVol(int v) {
  v >>= 1;
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}
