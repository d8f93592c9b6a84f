#include "sound/smix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "simd/frame_ops.h"
#include "sound/card.h"
#include "sound/lowmem.h"
#include "sound/mix_run.h"

// ================================================================ output state
int32_t resetport, readport, writeport, pollport, ackport;
uint16_t dspversion;
bool autoinit, sixteenbit, fast_mode, smix_sound, handler_installed, smix_initialized;
uint8_t irq_intvector;
int32_t pic_maskport;
uint8_t irq_stopmask, irq_startmask;
isr_t oldintvector;
int32_t dma_maskport, dma_clrptrport, dma_modeport, dma_addrport, dma_countport, dma_pageport;
uint8_t dma_stopmask, dma_startmask, dma_mode;
int32_t dma_length;
int32_t sampling_rate = 22050;
int32_t SB_Gap = 0;
int32_t row_bytes;

void* outmemarea;
uint16_t outmemarea_sel;
uint8_t* out8buf;
int16_t* out16buf;
void* blockptr[2];
uint32_t buffer_addr, buffer_ofs;
uint8_t buffer_page;
uint32_t block_addr[2], block_ofs[2];
uint8_t block_page[2];
int32_t curblock;

namespace {

// How many times a DSP status port is read before the DSP counts as dead. A
// working DSP answers within a few reads; a dead one must not hang the game.
constexpr int kDspPatience = 4096;
bool exitproc_registered = false;

constexpr uint8_t kPagePort8[4] = {0x87, 0x83, 0x81, 0x82};
constexpr uint8_t kPagePort16[4] = {0, 0x8B, 0x89, 0x8A};  // channels 5..7

}  // namespace

// ================================================================ DSP access
int read_dsp() {
  for (int i = 0; i < kDspPatience; ++i) {
    if (inp(static_cast<uint16_t>(pollport)) & 0x80) return inp(static_cast<uint16_t>(readport));
  }
  return -1;
}

void write_dsp(uint8_t value) {
  for (int i = 0; i < kDspPatience; ++i) {
    if (!(inp(static_cast<uint16_t>(writeport)) & 0x80)) {
      outp(static_cast<uint16_t>(writeport), value);
      return;
    }
  }
}

int reset_dsp() {
  outp(static_cast<uint16_t>(resetport), 1);
  inp(static_cast<uint16_t>(resetport));  // a short moment: the DSP latches the reset
  outp(static_cast<uint16_t>(resetport), 0);
  for (int i = 0; i < 100; ++i) {
    int b = read_dsp();
    if (b == 0xAA) return 1;
    if (b < 0) return 0;  // nothing answers at all
  }
  return 0;
}

// ================================================================ rates
namespace {

uint8_t time_constant(int32_t rate) { return static_cast<uint8_t>(256 - 1000000 / rate); }
uint8_t fast_time_constant(int32_t rate) {
  return static_cast<uint8_t>(static_cast<int>((65536.0 - 256000000.0 / rate) / 256.0));
}

void init_sampling_rate(int32_t rate) {
  if (rate <= 0) return;
  if (sixteenbit) {
    write_dsp(0x41);
    write_dsp(static_cast<uint8_t>(rate >> 8));
    write_dsp(static_cast<uint8_t>(rate));
  } else {
    write_dsp(0x40);
    write_dsp(fast_mode ? time_constant(rate) : fast_time_constant(rate));
  }
}

}  // namespace

void set_sampling_rate(int32_t rate) {
  sampling_rate = rate & 0xFFFF;
  if (!smix_sound) return;
  if (sixteenbit) {
    init_sampling_rate(sampling_rate);
    write_dsp(0xD6);
  } else {
    write_dsp(0xD0);
    init_sampling_rate(sampling_rate);
    write_dsp(0xD4);
  }
}

void SB_TimeGap(int bpm) {
  int t = (2 * bpm) / 5;
  if (t >= 32 && t <= 255) SB_Gap = sampling_rate / t;
  row_bytes = SB_Gap;
}

// ================================================================ handler
namespace {

void install_handler() {
  disable();
  outp(static_cast<uint16_t>(pic_maskport), inp(static_cast<uint16_t>(pic_maskport)) | irq_stopmask);
  oldintvector = dos_getvect(irq_intvector);
  dos_setvect(irq_intvector, inthandler);
  outp(static_cast<uint16_t>(pic_maskport), inp(static_cast<uint16_t>(pic_maskport)) & irq_startmask);
  enable();
  handler_installed = true;
}

void uninstall_handler() {
  disable();
  outp(static_cast<uint16_t>(pic_maskport), inp(static_cast<uint16_t>(pic_maskport)) | irq_stopmask);
  dos_setvect(irq_intvector, oldintvector);
  enable();
  handler_installed = false;
}

// Programs the DMA channel for one transfer of `count` units from `ofs`.
void program_dma(uint32_t ofs, uint32_t count, uint8_t page) {
  outp(static_cast<uint16_t>(dma_maskport), dma_stopmask);
  outp(static_cast<uint16_t>(dma_clrptrport), 0);
  outp(static_cast<uint16_t>(dma_modeport), dma_mode);
  outp(static_cast<uint16_t>(dma_addrport), static_cast<uint8_t>(ofs));
  outp(static_cast<uint16_t>(dma_addrport), static_cast<uint8_t>(ofs >> 8));
  outp(static_cast<uint16_t>(dma_countport), static_cast<uint8_t>(count - 1));
  outp(static_cast<uint16_t>(dma_countport), static_cast<uint8_t>((count - 1) >> 8));
  outp(static_cast<uint16_t>(dma_pageport), page);
  outp(static_cast<uint16_t>(dma_maskport), dma_startmask);
}

}  // namespace

void startblock_sc() {
  program_dma(block_ofs[curblock], SMIX_BLOCK, block_page[curblock]);
  write_dsp(0x14);
  write_dsp(0xFF);
  write_dsp(0x05);
}

void inthandler() {
  if (!autoinit) {
    startblock_sc();
    copy_sound();  // the mix of the previous interrupt goes into the half just started
    curblock = 1 - curblock;
  }
  mix_voices();
  if (autoinit) {
    copy_sound();  // into the half that has just been played
    curblock = 1 - curblock;
  }
  inp(static_cast<uint16_t>(ackport));
  outp(0xA0, 0x20);
  outp(0x20, 0x20);
}

// ================================================================ start / stop
int init_sb(int32_t port, int32_t irq, int32_t dma, int32_t dma16) {
  resetport = port + 0x6;
  readport = port + 0xA;
  writeport = port + 0xC;
  pollport = port + 0xE;
  dspversion = 0;  // stays 0 unless a DSP answers
  if (!reset_dsp()) return 1;

  write_dsp(0xE1);
  int major = read_dsp();
  int minor = read_dsp();
  if (major < 0 || minor < 0) return 1;
  dspversion = static_cast<uint16_t>(major * 256 + minor);
  autoinit = dspversion >= 0x200;
  // A 16-bit channel needs a page register: 5, 6 or 7.
  sixteenbit = dspversion >= 0x400 && dma16 >= 5 && dma16 <= 7;
  if (dspversion < 0x201 && Sound_CFG.mix_rate > 22050) return 4;
  if (irq < 0 || irq > 15 || (!sixteenbit && (dma < 0 || dma > 3))) return 1;

  irq_intvector = static_cast<uint8_t>(irq < 8 ? irq + 8 : irq + 0x68);
  pic_maskport = irq < 8 ? 0x21 : 0xA1;
  irq_stopmask = static_cast<uint8_t>(1 << (irq % 8));
  irq_startmask = static_cast<uint8_t>(~irq_stopmask);

  if (sixteenbit) {
    dma_maskport = 0xD4;
    dma_clrptrport = 0xD8;
    dma_modeport = 0xD6;
    dma_addrport = 0xB0 + 4 * dma16;
    dma_countport = 0xB2 + 4 * dma16;
    dma_pageport = kPagePort16[dma16 - 4];
    dma_stopmask = static_cast<uint8_t>(dma16);
    dma_startmask = static_cast<uint8_t>(dma16 - 4);
    ackport = port + 0xF;
  } else {
    dma_maskport = 0x0A;
    dma_clrptrport = 0x0C;
    dma_modeport = 0x0B;
    dma_addrport = 2 * dma;
    dma_countport = 2 * dma + 1;
    dma_pageport = kPagePort8[dma];
    dma_stopmask = static_cast<uint8_t>(dma + 4);
    dma_startmask = static_cast<uint8_t>(dma);
    ackport = port + 0xE;
  }
  const int channel = sixteenbit ? dma16 : dma;
  dma_mode = static_cast<uint8_t>((autoinit ? 0x58 : 0x48) + channel % 4);
  dma_length = autoinit ? 2 * SMIX_BLOCK : SMIX_BLOCK;
  row_bytes = SB_Gap;

  install_handler();
  smix_initialized = true;
  smix_sound = false;
  if (!exitproc_registered) {
    exitproc_registered = true;
    std::atexit(smix_exitproc);
  }
  return 0;
}

void start_dac() {
  program_dma(buffer_ofs, static_cast<uint32_t>(dma_length), buffer_page);
  init_sampling_rate(sampling_rate);
  if (sixteenbit) {
    write_dsp(0xB6);  // 16-bit output, auto-initialised, FIFO on
    write_dsp(0x10);  // mono, signed
    write_dsp(0xFF);
    write_dsp(0x05);
  } else {
    write_dsp(0xD1);  // speaker on
    if (autoinit) {
      write_dsp(0x48);
      write_dsp(0xFF);
      write_dsp(0x05);
      if (sampling_rate < 23000) {
        write_dsp(0x1C);
      } else {
        fast_mode = true;
        write_dsp(0x90);
      }
    } else {
      write_dsp(0x14);
      write_dsp(0xFF);
      write_dsp(0x05);
    }
  }
  smix_sound = true;
}

void stop_dac() {
  smix_sound = false;
  if (sixteenbit) {
    write_dsp(0xD5);
  } else {
    if (fast_mode) reset_dsp();  // only a reset leaves the high-speed mode
    write_dsp(0xD0);
    write_dsp(0xD3);
  }
  outp(static_cast<uint16_t>(dma_maskport), dma_stopmask);
}

namespace {

// Where the buffer starts inside the block so that it never crosses a DMA
// page: 64 KiB of bytes for 8-bit channels, 64 Ki words for 16-bit ones.
void place_buffer(uint8_t* block, uint32_t bytes, bool words) {
  uint32_t addr = linear_addr(block);
  uint32_t ofs = words ? (addr / 2) % 65536 : addr % 65536;
  uint8_t* buf = ofs + SMIX_BLOCK * 2 > 65536 ? block + bytes : block;
  uint32_t a = linear_addr(buf);
  buffer_addr = a;
  buffer_page = static_cast<uint8_t>(a >> 16);
  buffer_ofs = words ? (a / 2) % 65536 : a % 65536;
  for (int h = 0; h < 2; ++h) {
    uint8_t* half = buf + h * bytes / 2;
    uint32_t ha = linear_addr(half);
    blockptr[h] = half;
    block_addr[h] = ha;
    block_page[h] = static_cast<uint8_t>(ha >> 16);
    block_ofs[h] = words ? (ha / 2) % 65536 : ha % 65536;
  }
  if (words) {
    out16buf = reinterpret_cast<int16_t*>(buf);
    std::memset(buf, 0, bytes);
  } else {
    out8buf = buf;
    std::memset(buf, 0x80, bytes);
  }
}

}  // namespace

void init_mixing() {
  if (!smix_initialized || outmemarea) return;
  const uint32_t bytes = sixteenbit ? 4 * SMIX_BLOCK : 2 * SMIX_BLOCK;  // the double buffer
  outmemarea = low_malloc(2 * bytes, &outmemarea_sel);
  if (!outmemarea) return;  // conventional memory exhausted: the game runs silent
  place_buffer(static_cast<uint8_t*>(outmemarea), bytes, sixteenbit);
  if (!sixteenbit) init_clip8();
  curblock = 0;
  init_volume_table();
  if (!volume_table || (!sixteenbit && !clip_8_buf)) {
    shutdown_mixing();
    return;
  }
  start_dac();
}

void shutdown_mixing() {
  stop_dac();
  free_volume_table();
  free_clip8();
  if (outmemarea) {
    low_free(outmemarea_sel);
    outmemarea = nullptr;
    blockptr[0] = blockptr[1] = nullptr;
    out8buf = nullptr;
    out16buf = nullptr;
  }
}

void shutdown_sb() {
  if (handler_installed) uninstall_handler();
  reset_dsp();
}

void smix_exitproc() {
  if (!smix_initialized) return;
  stop_dac();
  shutdown_sb();
}

// ================================================================ mixer
Voice voice[SMIX_VOICES];
int32_t mixingblock[SMIX_BLOCK];
int32_t* volume_table;
uint8_t sound_volume;
uint8_t* clip_8_buf;
uint8_t* clip_8;
void (*mixer_tick)() = nullptr;

void init_volume_table() {
  if (!volume_table) volume_table = new (std::nothrow) int32_t[256 * 256];
  sound_volume = 255;
  if (!volume_table) return;
  for (int v = 0; v < 256; ++v) {
    for (int b = 0; b < 256; ++b) {
      int s = static_cast<int8_t>(b);
      volume_table[v * 256 + b] = (s * v * 8) / 256;  // truncates toward zero
    }
  }
}

void free_volume_table() {
  delete[] volume_table;
  volume_table = nullptr;
}

void set_sound_volume(uint8_t v) { sound_volume = v; }

void init_clip8() {
  if (!clip_8_buf) clip_8_buf = new (std::nothrow) uint8_t[65536];
  if (!clip_8_buf) return;
  clip_8 = clip_8_buf + 32768;
  for (int i = -32768; i < 32768; ++i) {
    int a = std::clamp((i + 4) >> 1, -128, 127);
    clip_8[i] = static_cast<uint8_t>(a + 128);
  }
}

void free_clip8() {
  delete[] clip_8_buf;
  clip_8_buf = nullptr;
  clip_8 = nullptr;
}

int start_sound(int n, uint32_t position, uint32_t loop_start, uint32_t end, int loop_mode,
                uint32_t step, int volume) {
  if (n < 0 || n >= SMIX_VOICES) return 1;
  Voice& v = voice[n];
  v.volume = volume & 0xFF;
  v.position = position;
  v.loop_start = loop_start;
  v.end = end;
  v.loop_mode = loop_mode & 0xFF;
  v.step = step;
  v.backward = 0;
  v.done = 0;
  return 1;
}

void stop_sound(int n) {
  if (n < 0 || n >= SMIX_VOICES) return;
  voice[n].done = 1;
  voice[n].volume = 0;
}

// Both lengths are formed in integers where the products fit the 53 bits a
// double holds exactly: the same values as the double formulas, without
// their conversions and division on every run of a voice.
uint32_t GetScaledLength(uint32_t count, uint32_t step) {
  const uint64_t scaled = static_cast<uint64_t>(count) * step;
  if (scaled < (1ull << 53)) return static_cast<uint32_t>((scaled + 2047) >> 12);
  return static_cast<uint32_t>((static_cast<double>(count) * step + 2047.0) / 4096.0);
}

uint32_t GetReScaledLength(uint32_t length, uint32_t step) {
  const uint64_t scaled = (static_cast<uint64_t>(length) << 12) + (step >> 1);
  if (step != 0 && scaled < (1ull << 53)) return static_cast<uint32_t>(scaled / step);
  return static_cast<uint32_t>((static_cast<double>(length) * 4096.0 + (step >> 1)) / step);
}

namespace {

void silenceblock() { std::memset(mixingblock, 0, sizeof mixingblock); }

// One straight run of a voice, `count` samples from accumulator `at` on.
// A voice at volume row 0 adds nothing (that row is all zeros): only its
// position moves on.
void mix_block(int at, int level, uint32_t position, uint32_t step, uint32_t count, bool backward) {
  if (count == 0 || level == 0) return;
  mix_run::mix({mixingblock + at, volume_table + level * 256, level, Wave_RAM + position, step, count, backward,
                static_cast<size_t>(WAVE_RAM_SIZE - position)});
}

// At most `out` output samples whose reads, from `base` up to base +
// (step * last) / 4096, stay inside the sample store.
uint32_t within_store(uint32_t base, uint32_t step, uint32_t out, uint32_t last) {
  if (base >= static_cast<uint32_t>(WAVE_RAM_SIZE)) return 0;
  if (step == 0) return out;  // reads only the byte at `base`
  uint64_t room = static_cast<uint64_t>(WAVE_RAM_SIZE - 1 - base) << 12;  // largest accumulator allowed
  if (static_cast<uint64_t>(last) * step <= room) return out;             // the usual case
  uint64_t fit = room / step;                                             // largest `last` allowed
  uint64_t cut = last - fit;
  return cut >= out ? 0 : static_cast<uint32_t>(out - cut);
}

// A voice at the end of its data: loops, turns, or ends. A loop of no length
// would turn forever without playing anything, so such a voice ends.
bool at_end(Voice& v, uint32_t end) {
  if (v.loop_mode == 8 && v.loop_start < end) {
    v.position = v.loop_start;
    return true;
  }
  if (v.loop_mode == 16 && v.loop_start < end) {
    v.backward = 1;
    v.position = end;
    return true;
  }
  v.done = 1;
  return false;
}

}  // namespace

void mix_voice(Voice& v, int count, int at) {
  if (v.done) return;
  if (!Wave_RAM || !volume_table) return;
  const int vol = std::min(v.volume, 255);
  const int level = (sound_volume * vol) / 1024;
  const uint32_t end = std::min<uint32_t>(v.end, WAVE_RAM_SIZE);
  while (count > 0) {
    if (!v.backward) {
      // A start past the end (an offset beyond a short sample) plays nothing.
      if (v.position >= end) {
        if (!at_end(v, end)) return;
        continue;
      }
      uint32_t out = static_cast<uint32_t>(count);
      uint32_t src = GetScaledLength(out, v.step);
      if (end - v.position < src) {
        src = end - v.position;
        out = std::clamp<uint32_t>(GetReScaledLength(src, v.step), 1, static_cast<uint32_t>(count));
      }
      mix_block(at, level, v.position, v.step, within_store(v.position, v.step, out, out - 1), false);
      count -= static_cast<int>(out);
      at += static_cast<int>(out);
      v.position += src;
      if (v.position >= end && !at_end(v, end)) return;
    } else {
      if (v.position > end) v.position = end;
      if (v.position <= v.loop_start) {  // the turn at the loop's start
        v.backward = 0;
        v.position = v.loop_start;
        continue;
      }
      uint32_t out = static_cast<uint32_t>(count);
      uint32_t src = GetScaledLength(out, v.step);
      if (v.position - v.loop_start < src) {
        src = v.position - v.loop_start;
        out = std::clamp<uint32_t>(GetReScaledLength(src, v.step), 1, static_cast<uint32_t>(count));
      }
      v.position -= src;
      mix_block(at, level, v.position, v.step, within_store(v.position, v.step, out, out), true);
      count -= static_cast<int>(out);
      at += static_cast<int>(out);
      if (v.position <= v.loop_start) {
        v.backward = 0;
        v.position = v.loop_start;
      }
    }
  }
}

void mix_voices() {
  if (SB_Gap < 1) return;
  silenceblock();
  int left = SMIX_BLOCK, at = 0;
  while (left > 0) {
    int n = std::min(left, row_bytes);
    if (n > 0) {
      for (Voice& v : voice) {
        if (v.volume > 0 && !v.done) mix_voice(v, n, at);
      }
      row_bytes -= n;
      left -= n;
      at += n;
    }
    if (row_bytes < 1) {
      row_bytes = SB_Gap;
      if (mixer_tick != nullptr) mixer_tick();
    }
  }
}

namespace {

void copy_sound8() {
  uint8_t* dst = static_cast<uint8_t*>(blockptr[curblock]);
  // What the clip table holds, worked out 32 sums at a time where the
  // processor allows.
  frame_ops::to_unsigned8(mixingblock, dst, SMIX_BLOCK);
}

void copy_sound16() {
  frame_ops::low_words(mixingblock, static_cast<uint8_t*>(blockptr[curblock]), SMIX_BLOCK);
}

}  // namespace

void copy_sound() {
  if (!blockptr[curblock]) return;
  if (sixteenbit) {
    copy_sound16();
  } else if (clip_8) {
    copy_sound8();
  }
}
