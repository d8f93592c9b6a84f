// The sound configuration: the one record that says which card is in the
// machine and how it is set up, and the sample store every card plays from.
// Both the software mixer (smix.h) and the music engine read these.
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
// on a multiple of 32 bytes (see music/loader.h). Allocated by Init_Card
// (music/frontend.h) for every card type, released by Deinit_Card; null
// outside that span.
constexpr int32_t WAVE_RAM_SIZE = 0x100000;
extern uint8_t* Wave_RAM;
