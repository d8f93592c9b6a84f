// The UltraSound toolkit: the operations through which every access to the
// UltraSound goes, over the GF1 of the card (gf1.h).
//
// Every operation may be called from the main program and from within the
// card's interrupt; each names the voice it works on itself, so an interrupt
// between two calls does no harm. The voice operations act on the card that
// UltraOpen opened and do nothing while none is open; UltraPokeData and
// UltraPeekData reach the card at the port they are given, open or not.
//
// Volumes are the card's 12-bit logarithmic values (0 .. 0xFFF: a 4-bit
// exponent above an 8-bit mantissa; 0xFFF full scale, every 0x100 less half
// as loud). Card memory addresses are byte addresses, 20 bits; the addresses
// of a voice that plays 16-bit data (ULTRA_16BIT) count 16-bit samples
// instead: sample n is the little-endian pair at bytes 2n and 2n + 1.
#pragma once

#include <cstdint>

// Results of the operations that report one.
constexpr int ULTRA_OK = 0;
constexpr int ULTRA_NO_CARD = 5;  // no card answers at the port, or it cannot be set up

// Voice modes of UltraStartVoice.
constexpr int ULTRA_16BIT = 0x04;     // 16-bit data, addressed by sample
constexpr int ULTRA_LOOP = 0x08;      // loop back to the loop start at the end
constexpr int ULTRA_BIDIR = 0x10;     // with ULTRA_LOOP: reverse at both loop points
constexpr int ULTRA_BACKWARD = 0x40;  // start toward lower addresses

// The configuration UltraOpen takes.
struct UltraConfig {
  int32_t port;  // I/O base port
  int32_t dma1, dma2;
  int32_t irq1, irq2;
};

// ULTRA_NO_CARD when no card answers at `port`, else ULTRA_OK.
int UltraProbe(int port);
// Whether the card's latches can be set to this IRQ (2, 3, 5, 7, 11, 12, 15)
// and this DMA channel (1, 3, 5, 6, 7); UltraOpen refuses any other.
bool UltraIrqUsable(int irq);
bool UltraDmaUsable(int dma);
// Resets the card at cfg->port to `voices` active voices (14 .. 32), installs
// the toolkit's interrupt handler on irq1 and unmasks it. ULTRA_NO_CARD when
// there is no card, or irq1 or dma1 is one the card cannot use.
int UltraOpen(const UltraConfig* cfg, int voices);
// Stops the timers and every voice, switches the output off, and gives the
// interrupt vector and mask back as they were.
int UltraClose();
// Restarts the open card with `voices` active voices: every voice stopped and
// silent, timers kept. ULTRA_NO_CARD when no card is open.
int UltraReset(int voices);

void UltraEnableOutput();
void UltraDisableOutput();
void UltraEnableLineIn();

// `handler` runs at every expiry of timer 1, in interrupt context.
void UltraTimer1Handler(void (*handler)());
// Timer 1 counts units of 80 us, timer 2 units of 320 us; count 1 .. 256.
void UltraStartTimer(int timer, int count);
void UltraStopTimer(int timer);

void UltraPokeData(int port, uint32_t address, uint8_t value);
// Copies `count` bytes into card memory from `address` on: what as many
// UltraPokeData calls would do, the card found once.
void UltraPokeBlock(int port, uint32_t address, const uint8_t* bytes, uint32_t count);
uint8_t UltraPeekData(int port, uint32_t address);

// Plays card memory from `begin` toward `end` (exclusive) at the voice's
// rate, volume and balance; `mode` as the ULTRA_... voice modes. Without
// ULTRA_LOOP the voice stops at the end.
void UltraStartVoice(int voice, uint32_t begin, uint32_t loop_start, uint32_t end, int mode);
void UltraStopVoice(int voice);
// The voice plays its data at `hz` samples a second (negative: 0).
void UltraSetFrequency(int voice, long hz);
// 0 (left) .. 15 (right); 7 and 8 are either side of the middle.
void UltraSetBalance(int voice, int balance);
unsigned UltraReadVolume(int voice);
// Moves the volume from `start` to `end` by (rate & 63) every 8^(rate >> 6)
// output frames, then holds it there. `mode` is kept for the ramp's looping
// forms, which this card does not offer: every ramp runs once.
void UltraRampVolume(int voice, unsigned start, unsigned end, int rate, int mode);
void UltraSetVolume(int voice, unsigned volume);
