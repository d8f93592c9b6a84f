// PLACEHOLDER until the UltraSound music driver lands: the card does not
// come up (Init returns 1, "card not found"), so the front end treats it as
// absent and nothing pretends to play. The driver's owner replaces this file.
#include "music/gravis.h"

int32_t Tracker_Call = 0;
int32_t Timer_On = 0;
int32_t Gravis_FX_Channel = 0;

int32_t Gravis_Memsize() { return 0; }
int Gravis_Init(SoundConfig*) { return 1; }
void Gravis_Deinit() {}
void Gravis_Download() {}
void Gravis_Play() {}
void Gravis_Stop() {}
void Gravis_BPM(int) {}
void Gravis_Player() {}
void Gravis_FX(int, int, int, int) {}
int Gravis_Channels(int) { return 1; }
void Gravis_Timer() {}
