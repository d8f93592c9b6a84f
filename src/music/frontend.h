// Sound configuration and card selection: the one configuration record, the
// sample store, and the front end that routes every request of the music and
// effects engine to the driver of the chosen card.
//
// Every front-end operation tests `card_type` at the call: 4 selects the
// UltraSound driver (gravis.h), 1 or 2 the Sound Blaster driver (blaster.h),
// anything else nothing. There is deliberately no table of driver functions.
//
// Voices 0 .. music_channels-1 follow the module player's channels one to
// one; voices music_channels .. channels-1 play the game's sound effects.
#pragma once

#include <cstdint>

// Card types, the values of Sound_CFG.card_type. Only 0, 1, 2 and 4 are ever
// selected; every other value behaves like CARD_NONE.
constexpr int CARD_NONE = 0;
constexpr int CARD_SB = 1;
constexpr int CARD_SB16 = 2;
constexpr int CARD_ULTRAMAX = 3;
constexpr int CARD_GUS = 4;
constexpr int CARD_SB32 = 5;
constexpr int CARD_INTERWAVE = 6;

// Display names, indexed by card type. Nothing prints them.
extern const char* const Card_Name[7];

// The configuration record. All fields are 32-bit signed, in this order.
struct SoundConfig {
  int32_t port;            // I/O base port of the card (e.g. 0x220)
  int32_t dma;             // 8-bit DMA of the Sound Blaster / first DMA of the UltraSound
  int32_t irq;             // interrupt request line
  int32_t dma16;           // 16-bit DMA of a Sound Blaster 16; 0 when none was given
  int32_t card_type;       // one of the CARD_... values
  int32_t memory;          // bytes of sample memory of the card
  int32_t channels;        // total voices in use
  int32_t music_channels;  // voices of the module player; the rest play effects
  int32_t mix_rate;        // output rate of the software mixer in Hz
};
static_assert(sizeof(SoundConfig) == 36);

extern SoundConfig Sound_CFG;

// The sample store: 1 MiB of signed 8-bit sample data, every sample starting
// on a multiple of 32 bytes (see loader.h). Allocated by Init_Card for every
// card type, released by Deinit_Card; null outside that span.
constexpr int32_t WAVE_RAM_SIZE = 0x100000;
extern uint8_t* Wave_RAM;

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
// result (0 success), or 1 for a card type without a driver.
int Init_Card(int channels);

// Shuts the driver down, then releases Wave_RAM.
void Deinit_Card();

// Sets channels and music_channels to n; returns Gravis_Channels(n) on the
// UltraSound, 1 otherwise.
int Channel_Limit(int n);

// Plays sample `sample` (1-based module sample number) once as an effect on
// the next effect voice: volume 0..511, rate in Hz, pan 0 (left) .. 255.
// A sample the module does not hold is not played.
void Play_FX(int sample, int volume, int rate, int pan);
