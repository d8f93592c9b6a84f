// Card selection and the front end of the music and effects engine: reads
// the card's settings from the environment, brings the chosen card up and
// down, and routes the effects to its driver. The configuration record and
// the sample store it fills are in sound/card.h; the drivers are reached
// through their table (driver.h).
//
// Voices 0 .. music_channels-1 follow the module player's channels one to
// one; voices music_channels .. channels-1 play the game's sound effects.
#pragma once

#include <cstdint>

#include "sound/card.h"

// Fills *cfg from the environment variables "BLASTER" and "ULTRASND" (the
// UltraSound wins when both are set). With neither set only card_type is
// written (CARD_NONE); the caller supplies any default of its own.
void Detect_Card(SoundConfig* cfg);

// Reads the number after the first `letter` (case-sensitive) of `text`, up to
// the next blank; `hex` nonzero reads it as hexadecimal, otherwise the base
// follows its form (0x.. hex, leading 0 octal, else decimal). Returns 1 and
// stores it in *value, or returns 0 and leaves *value alone when `letter` does
// not occur.
int get_setting(const char* text, char letter, int hex, int32_t* value);

// Allocates Wave_RAM (0 on failure: memory = 0, returns 3), sets channels and
// music_channels to `channels`, then initialises the driver: returns its
// result (0 success), or 1 for a card type without a driver. A chosen card
// that does not come up is dropped (card_type CARD_NONE), and a notice
// (pc::notice) says which setting or card failed and that the game runs
// without sound.
int Init_Card(int channels);

// Shuts the driver down, then releases Wave_RAM.
void Deinit_Card();

// Sets channels and music_channels to n; returns the driver's restart result
// (Gravis_Channels(n) on the UltraSound), 1 for a card with nothing to restart.
int Channel_Limit(int n);

// Plays sample `sample` (1-based module sample number) once as an effect on
// the next effect voice: volume 0..511, rate in Hz, pan 0 (left) .. 255.
// A sample the module does not hold is not played.
void Play_FX(int sample, int volume, int rate, int pan);
