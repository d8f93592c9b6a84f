// Sound Blaster output and the software voice mixer.
//
// The output: the DSP is reset and identified, 8-bit or 16-bit and
// auto-initialised or single-cycle transfers are chosen from its version and
// the DMA channels, a double buffer of two halves of 1536 samples is placed in
// conventional memory and played through the 8237, and the card's interrupt
// comes after every half. The handler has the mixer mix the next 1536 samples
// and copies the mix into the half that is free; the mixer runs the module
// player's tick every SB_Gap samples, so this interrupt is the music's clock.
//
// The mixer: 32 voices, each playing signed 8-bit data out of Wave_RAM at its
// own step and volume, once, in a forward loop or ping-pong, summed through a
// 256 x 256 volume table into 1536 accumulators, then converted to unsigned
// 8-bit through a clip table or to signed 16-bit.
//
// The card's settings and the sample store come from sound/card.h; the
// module player above is known here only by the tick it hands over.
#pragma once

#include <cstdint>

#include "pc/pc.h"

constexpr int SMIX_VOICES = 32;
constexpr int SMIX_BLOCK = 1536;  // samples per half of the double buffer

// ---------------------------------------------------------------- output
// Ports, flags and masks, set by init_sb.
extern int32_t resetport, readport, writeport, pollport, ackport;
extern uint16_t dspversion;
extern bool autoinit, sixteenbit, fast_mode, smix_sound, handler_installed, smix_initialized;
extern uint8_t irq_intvector;
extern int32_t pic_maskport;
extern uint8_t irq_stopmask, irq_startmask;
extern isr_t oldintvector;
extern int32_t dma_maskport, dma_clrptrport, dma_modeport, dma_addrport, dma_countport, dma_pageport;
extern uint8_t dma_stopmask, dma_startmask, dma_mode;
extern int32_t dma_length;
extern int32_t sampling_rate;  // 22050 at load
extern int32_t SB_Gap;         // samples per player tick; 0 until a tempo is set
extern int32_t row_bytes;      // samples left before the next tick

// The double buffer, set when output starts.
extern void* outmemarea;
extern uint16_t outmemarea_sel;
extern uint8_t* out8buf;
extern int16_t* out16buf;
extern void* blockptr[2];
extern uint32_t buffer_addr, buffer_ofs;
extern uint8_t buffer_page;
extern uint32_t block_addr[2], block_ofs[2];
extern uint8_t block_page[2];
extern int32_t curblock;

// 0 success, 1 no DSP answered the reset (or the configuration cannot be
// served), 4 the DSP is older than 2.01 and Sound_CFG.mix_rate is above 22050.
int init_sb(int32_t port, int32_t irq, int32_t dma, int32_t dma16);
void set_sampling_rate(int32_t rate);
void init_mixing();
void shutdown_mixing();
void shutdown_sb();
void SB_TimeGap(int bpm);

// DSP access. The waits are bounded: read_dsp returns -1 and write_dsp gives
// up when the DSP does not answer in time.
int read_dsp();
void write_dsp(uint8_t value);
int reset_dsp();
void start_dac();
void stop_dac();
void startblock_sc();
void inthandler();
void smix_exitproc();

// ---------------------------------------------------------------- mixer
// One voice. Positions are byte offsets in Wave_RAM.
struct Voice {
  int32_t volume;       // 0..255; 0 or less: not mixed
  uint32_t loop_start;  // where the loop begins; where a backward run turns
  uint32_t end;         // just past the last sample that plays (the loop end)
  int32_t loop_mode;    // 0 once, 8 forward loop, 16 ping-pong
  int32_t backward;     // a ping-pong voice on its way back
  uint32_t step;        // source samples per output sample, 12 fraction bits
  int32_t done;         // ran out or stopped: not mixed
  uint32_t position;    // current byte position
};
extern Voice voice[SMIX_VOICES];

extern int32_t mixingblock[SMIX_BLOCK];
extern int32_t* volume_table;  // 256 rows of 256 entries
extern uint8_t sound_volume;
extern uint8_t* clip_8_buf;
extern uint8_t* clip_8;  // middle of clip_8_buf, indexed -32768..32767

// The tick that mix_voices runs when one falls due: the module player's,
// handed over when the music starts (Blaster_Play); none before that. Tests
// put a counter of their own here.
extern void (*mixer_tick)();

void init_volume_table();
void free_volume_table();
void set_sound_volume(uint8_t v);
void init_clip8();
void free_clip8();
int start_sound(int n, uint32_t position, uint32_t loop_start, uint32_t end, int loop_mode,
                uint32_t step, int volume);
void stop_sound(int n);
void mix_voices();
void mix_voice(Voice& v, int count, int at);
void copy_sound();
uint32_t GetScaledLength(uint32_t count, uint32_t step);
uint32_t GetReScaledLength(uint32_t length, uint32_t step);
