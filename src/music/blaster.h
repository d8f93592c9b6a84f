// The Sound Blaster music driver: the card-driver operation set of the music
// engine for the Sound Blaster family, on top of the software voice mixer.
// Its table, Blaster_Driver (driver.h), holds these operations; the engine
// calls them through it when card_type is CARD_SB or CARD_SB16.
#pragma once

#include <cstdint>

struct SoundConfig;

// Always 1048576, the size of Wave_RAM.
int32_t Blaster_Memsize();
// Brings the DSP up with the record's port, irq, dma, dma16 and mix_rate;
// 0 success, 1 no DSP, 4 DSP too old for the rate.
int Blaster_Init(SoundConfig* cfg);
void Blaster_Deinit();
// Nothing to do: the mixer plays straight out of Wave_RAM.
void Blaster_Download();
// Starts the output; the mixer runs `tick` whenever a player tick falls due
// (the player sets the tempo right after).
void Blaster_Play(void (*tick)());
// Ends every voice and the output.
void Blaster_Stop();
// Tick length from the tempo: the mixer's rule from 80 up, the format's
// 2.5 / bpm seconds for 32..79; a tempo below 32 leaves the tick as it was.
void Blaster_BPM(int bpm);
// The tick operation: carries every music channel over to its mixer voice.
void Blaster_Player();
// Plays `sample` once on the next effect voice (pan is not used: mono).
void Blaster_FX(int sample, int volume, int rate, int pan);

// The voice the last effect was given.
extern int32_t Blaster_FX_Channel;
// Engine volume 0..511 to mixer volume 0..255.
int SBVol(int v);
