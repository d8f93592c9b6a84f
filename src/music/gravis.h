// The UltraSound music driver: the card-driver operation set of the music
// engine for the Gravis UltraSound, on top of the UltraSound toolkit. Its
// table, Gravis_Driver (driver.h), holds these operations; the engine calls
// them through it when card_type is CARD_GUS.
#pragma once

#include <array>
#include <cstdint>

struct SoundConfig;

// Probes the card's memory at Sound_CFG.port: 262144 .. 1048576 bytes.
int32_t Gravis_Memsize();
// Opens the card; 0 success, 1 card not found or not opened.
int Gravis_Init(SoundConfig* cfg);
void Gravis_Deinit();
// Copies the samples into card memory. Samples that have 16-bit data
// (Sample_Wide) go on at 16 bits as far as Sound_CFG.memory holds them, the
// largest falling back to their 8-bit data first (Load_Info.card_16_bit says
// how many stay at 16, Load_Info.no_room_for_16_bit whether any fell back).
// With none at 16 bits it copies the first DRAM_Stack bytes of Wave_RAM,
// halving the samples' resolution as often as needed to fit.
void Gravis_Download();
// The bytes of card memory the last Gravis_Download filled.
int32_t Gravis_Card_Bytes();
// Starts the tick timer, which runs `tick` at the tempo (the player sets the
// tempo right after).
void Gravis_Play(void (*tick)());
// Stops the tick timer and the music voices; effect voices play on.
void Gravis_Stop();
// Nothing: the timer reads the tempo itself.
void Gravis_BPM(int bpm);
// The tick operation: carries every music channel over to its card voice.
void Gravis_Player();
// Plays `sample` once on the next effect voice.
void Gravis_FX(int sample, int volume, int rate, int pan);
// Restarts the card with n active voices; the toolkit's result.
int Gravis_Channels(int n);
// The timer-1 callback: tempo accumulator, runs the tick Gravis_Play was
// given on overflow.
void Gravis_Timer();

// The driver's private operations, open to tests: the volume of voice n
// ramped (UltraSetVol) or set at once (UltraInstantVol) to the card value of
// the engine's volume v (0..511), and its balance from a pan of 0..255.
void UltraSetVol(int n, int v);
void UltraInstantVol(int n, int v);
void UltraPan(int n, int p);

// The engine's volume 0..511 as the card's 12-bit logarithmic volume.
extern const std::array<int32_t, 512> _gf1_volumes;

extern int32_t Tracker_Call;       // tempo accumulator
extern int32_t Timer_On;           // set while the tick timer runs
extern int32_t Gravis_FX_Channel;  // the voice the last effect was given
