/*
 * Tests the Sound Blaster output path against an emulated card. Setup installs a virtual host, the
 * DMA controller and a zeroed sample store in place of Wave_RAM. Teardown undoes whatever init_sb
 * and init_mixing left installed. Each test installs a card of a chosen DSP version, then calls
 * init_sb, set_sampling_rate and init_mixing in that order, and ends with shutdown_mixing before
 * shutdown_sb. The cases check where the output buffer lands relative to DMA pages, which output
 * mode each DSP version gets, IRQ vectors and masks, tick length from tempo, and one second of a
 * tone through the mixer, handler, DMA and DSP.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/dma.h"
#include "pc/sb16.h"
#include "sound/card.h"
#include "sound/lowmem.h"
#include "sound/smix.h"
#include "support/sb_support.h"

namespace {

// The port of every emulated card, which every init_sb call is also given.
constexpr int32_t kBase = 0x220;

void no_tick() {}

struct SbOutputTest : ::testing::Test {
  sbtest::VirtualHost host;
  std::vector<uint8_t> store = std::vector<uint8_t>(WAVE_RAM_SIZE, 0);
  uint8_t* saved_ram = nullptr;

  void SetUp() override {
    pc::reset();
    host.restart();
    dma::install();
    dma::reset();
    pc::set_host(&host);
    Sound_CFG.mix_rate = 44100;
    saved_ram = Wave_RAM;
    Wave_RAM = store.data();
    fast_mode = false;  // a fresh program: the high-speed mode not yet engaged
    SB_Gap = 0;
    sampling_rate = 22050;
    mixer_tick = no_tick;
    // Every voice starts from the same state, so no voice left playing by an earlier test is mixed
    // here.
    for (Voice& v : voice) v = Voice{0, 0, 0, 0, 0, 0, 1, 0};
  }
  void TearDown() override {
    // Each shutdown runs only if its part is still up, so a test that stopped part way, or already
    // shut down, is torn down once.
    if (outmemarea) shutdown_mixing();
    if (handler_installed) shutdown_sb();
    smix_initialized = false;
    audio_out::close();
    sb16::remove();
    pc::set_host(nullptr);
    Wave_RAM = saved_ram;
    mixer_tick = nullptr;
  }
  // The 8-bit channel is always 1. A dma16 of 0 to 3 makes a 0x405 card fall back to 8-bit output
  // (see the version cases).
  static void card(uint16_t version, int dma16, int irq = 5) {
    sb16::Config c;
    c.port = kBase;
    c.irq = irq;
    c.dma = 1;
    c.dma16 = dma16;
    c.version = version;
    sb16::install(c);
  }
  // Takes conventional memory so that the next block starts at `linear`.
  static void fill_dos_memory_up_to(uint32_t linear) {
    // DPMI call 0x0100 allocates a DOS block of BX paragraphs. For 0x1F400, BX is 0xF400 / 16 =
    // 0xF40. The assertion below holds only if the block began at 0x10000, so the next block
    // starts exactly at `linear`.
    REGS r{};
    r.w.ax = 0x0100;
    r.w.bx = static_cast<uint16_t>((linear - 0x10000) / 16);
    int386(0x31, &r, &r);
    ASSERT_EQ(r.x.cflag, 0u);
    ASSERT_EQ(r.w.ax * 16u + r.w.bx * 16u, linear);
  }
};

TEST_F(SbOutputTest, BufferNeverCrossesADmaPage) {
  struct Case {
    uint16_t version;
    int dma16;
    uint32_t block;  // where the DOS block lands
    bool moved;
  } cases[] = {
      {0x302, 0, 0x1F400, false},  // 8-bit: ends exactly on the 64 KiB boundary
      {0x302, 0, 0x1F410, true},   // 8-bit: would cross it
      {0x405, 5, 0x3E800, false},  // 16-bit: ends exactly on the 128 KiB boundary
      {0x405, 5, 0x3E810, true},
  };
  // 8-bit output uses 3072 bytes: 0x1F400 + 0xC00 = 0x20000 ends on the 64 KiB line, while 0x1F410
  // would cross it, so the buffer moves up by its own size. 16-bit output uses 6144 bytes: 0x3E800
  // + 0x1800 = 0x40000 ends on the 128 KiB line.
  for (const Case& c : cases) {
    pc::reset();
    card(c.version, c.dma16);
    ASSERT_EQ(init_sb(kBase, 5, 1, c.dma16), 0);
    set_sampling_rate(44100);
    fill_dos_memory_up_to(c.block);
    init_mixing();
    ASSERT_EQ(linear_addr(outmemarea), c.block);
    const uint32_t size = sixteenbit ? 6144 : 3072;
    const uint32_t want = c.block + (c.moved ? size : 0);
    EXPECT_EQ(buffer_addr, want);
    EXPECT_EQ(buffer_page, want >> 16);
    // 16-bit channels address words inside 128 KiB pages. For a buffer at 0x3E810 + 0x1800 =
    // 0x40010, the offset is 0x20008 % 65536 = 8.
    EXPECT_EQ(buffer_ofs, sixteenbit ? (want / 2) % 65536 : want % 65536);
    // The second half of the buffer, which the mixer fills in turn with the first.
    EXPECT_EQ(linear_addr(blockptr[1]), want + size / 2);
    // Whole buffer inside one page of the controller.
    const uint32_t page = sixteenbit ? 0x20000 : 0x10000;
    EXPECT_EQ(buffer_addr / page, (buffer_addr + size - 1) / page);
    // The DMA channel got the buffer.
    dma::ChannelState s = dma::state(sixteenbit ? 5 : 1);
    EXPECT_EQ(s.base_address, buffer_ofs);
    // 3071 is the length less one: 3072 bytes on an 8-bit channel, or 3072 words (6144 bytes) on a
    // 16-bit one.
    EXPECT_EQ(s.base_count, 3071);  // the whole buffer, in bytes or words
    shutdown_mixing();
    shutdown_sb();
  }
}

TEST_F(SbOutputTest, TheDspVersionChoosesTheOutput) {
  struct Case {
    uint16_t version;
    int dma16;
    int result;
    bool sixteen, autoinit;
    uint8_t time_constant;  // 0: a rate in Hz is sent instead
  } cases[] = {
      {0x200, 5, 4, false, true, 0},    {0x201, 0, 0, false, true, 233}, {0x302, 5, 0, false, true, 233},
      {0x405, 5, 0, true, true, 0},     {0x405, 6, 0, true, true, 0},    {0x405, 7, 0, true, true, 0},
      {0x405, 0, 0, false, true, 233},  {0x405, 1, 0, false, true, 233}, {0x405, 3, 0, false, true, 233},
  };
  // Version 0x200 is refused with 4. Versions 0x201 and 0x302 get high-speed 8-bit output with
  // time constant 233, near 256 - 1000000 / 44100 = 233.3. Version 0x405 gets 16-bit output at a
  // rate in Hz only with a 16-bit channel of 5 to 7.
  for (const Case& c : cases) {
    pc::reset();
    fast_mode = false;
    card(c.version, c.dma16);
    ASSERT_EQ(init_sb(kBase, 5, 1, c.dma16), c.result) << std::hex << c.version;
    set_sampling_rate(44100);
    if (c.result != 0) {
      EXPECT_FALSE(handler_installed);
      continue;
    }
    EXPECT_EQ(sixteenbit, c.sixteen) << std::hex << c.version << " H" << c.dma16;
    EXPECT_EQ(autoinit, c.autoinit);
    init_mixing();
    sb16::State s = sb16::state();
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.sixteen_bit, c.sixteen);
    if (c.time_constant) {
      EXPECT_TRUE(s.high_speed);
      EXPECT_EQ(s.time_constant, c.time_constant);
    } else {
      EXPECT_EQ(s.rate, 44100);
    }
    shutdown_mixing();
    shutdown_sb();
  }
}

TEST_F(SbOutputTest, RestartAfterHighSpeedUsesTheIntegerTimeConstant) {
  card(0x302, 0);
  ASSERT_EQ(init_sb(kBase, 5, 1, 0), 0);
  set_sampling_rate(44100);
  init_mixing();
  EXPECT_EQ(sb16::state().time_constant, 233);
  shutdown_mixing();  // resets the DSP to leave the high-speed mode
  EXPECT_FALSE(sb16::state().playing);
  init_mixing();
  // With integer division, 1000000 / 44100 is 22, which gives 256 - 22 = 234.
  EXPECT_EQ(sb16::state().time_constant, 234);
  EXPECT_TRUE(sb16::state().playing);
}

TEST_F(SbOutputTest, ANewRateReprogramsTheRunningOutput) {
  card(0x405, 5);
  ASSERT_EQ(init_sb(kBase, 5, 1, 5), 0);
  set_sampling_rate(44100);
  init_mixing();
  // 0x10000 + 22050 keeps 22050.
  set_sampling_rate(0x10000 + 22050);  // only the low 16 bits count
  EXPECT_EQ(sampling_rate, 22050);
  EXPECT_EQ(sb16::state().rate, 22050);
  EXPECT_TRUE(sb16::state().playing);
}

TEST_F(SbOutputTest, IrqVectorsAndMasks) {
  struct Case {
    int irq;
    uint8_t vector;
    int32_t maskport;
    uint8_t bit;
  } cases[] = {{5, 0x0D, 0x21, 0x20}, {10, 0x72, 0xA1, 0x04}, {7, 0x0F, 0x21, 0x80}};
  // IRQ 5 maps to vector 0x08 + 5 = 0x0D and bit 0x20 on the master PIC at 0x21. IRQ 10 maps to
  // 0x70 + 2 = 0x72 and bit 0x04 on the slave PIC at 0xA1.
  for (const Case& c : cases) {
    pc::reset();
    card(0x405, 5, c.irq);
    ASSERT_EQ(init_sb(kBase, c.irq, 1, 5), 0);
    EXPECT_EQ(irq_intvector, c.vector);
    EXPECT_EQ(pic_maskport, c.maskport);
    EXPECT_EQ(irq_stopmask, c.bit);
    EXPECT_EQ(irq_startmask, static_cast<uint8_t>(~c.bit));
    EXPECT_EQ(dos_getvect(c.vector), inthandler);
    EXPECT_EQ(inp(static_cast<uint16_t>(c.maskport)) & c.bit, 0);  // let through
    shutdown_sb();
    EXPECT_EQ(dos_getvect(c.vector), nullptr);  // the old handler is back
    EXPECT_EQ(inp(static_cast<uint16_t>(c.maskport)) & c.bit, c.bit);
  }
}

TEST_F(SbOutputTest, ADeadCardFailsTheInitialisation) {
  EXPECT_EQ(init_sb(kBase, 5, 1, 5), 1);  // nothing at the port
  EXPECT_FALSE(handler_installed);
  sb16::Config c;
  c.hung = true;
  sb16::install(c);
  EXPECT_EQ(init_sb(kBase, 5, 1, 5), 1);  // a card that never answers
  EXPECT_FALSE(handler_installed);
}

TEST_F(SbOutputTest, TickLengthFromTheTempo) {
  sampling_rate = 44100;
  struct Case {
    int bpm;
    int32_t gap;
  } cases[] = {{125, 882}, {79, 882}, {80, 1378}, {639, 172}, {640, 172}, {255, 432}};
  // The gap is sampling_rate * 5 / (2 * bpm), truncated: 125 gives 882 and 80 gives 1378.125, so
  // 1378. A tempo of 79 gets the gap of 125.
  for (const Case& c : cases) {
    SB_TimeGap(c.bpm);
    EXPECT_EQ(SB_Gap, c.gap) << c.bpm;
    EXPECT_EQ(row_bytes, c.gap);
  }
}

// A full-volume looping voice through the whole path: mixer, handler, DMA,
// DSP and the sound output.
void play_tone(int rate_version, std::vector<int16_t>* frames, uint64_t* irqs, sbtest::VirtualHost& host) {
  // One sine cycle of amplitude 100 in 100 signed bytes. Looped forward at step 4096, this gives a
  // 441 Hz tone at 44100 Hz.
  for (int i = 0; i < 100; ++i)
    Wave_RAM[i] = static_cast<uint8_t>(static_cast<int8_t>(100 * std::sin(2 * M_PI * i / 100)));
  ASSERT_EQ(init_sb(kBase, 5, 1, rate_version >= 0x400 ? 5 : 0), 0);
  set_sampling_rate(Sound_CFG.mix_rate);
  sbtest::CaptureSink sink(44100);
  audio_out::open(&sink);
  init_mixing();
  SB_TimeGap(125);
  start_sound(0, 0, 0, 100, 8, 4096, 255);
  // One second of emulated time, during which the handler refills buffer halves as DMA interrupts
  // arrive.
  host.run_for(pc::kSecond);
  shutdown_mixing();
  audio_out::close();
  *frames = sink.frames;
  *irqs = sb16::state().irqs;
}

TEST_F(SbOutputTest, ATonePlaysThroughTheWholePath) {
  for (uint16_t version : {0x405, 0x302, 0x100}) {
    pc::reset();
    fast_mode = false;
    card(version, version >= 0x400 ? 5 : 0);
    if (version < 0x201) Sound_CFG.mix_rate = 22050;  // the old DSP only takes the low rate
    std::vector<int16_t> frames;
    uint64_t irqs = 0;
    play_tone(version, &frames, &irqs, host);
    Sound_CFG.mix_rate = 44100;
    // Two values per frame for one second at the sink's 44100 rate. The loops below read every
    // second value.
    ASSERT_EQ(frames.size(), 2u * 44100) << std::hex << version;
    // One interrupt per 1536 samples; the first half plays silence.
    double rate = sb16::state().output_rate;
    // 44100 / 1536 = 28.7 gives 28 interrupts; the old DSP's rate is read from the card rather
    // than assumed.
    EXPECT_EQ(irqs, static_cast<uint64_t>(rate / 1536)) << std::hex << version;
    double sum = 0;
    int16_t peak = 0;
    // The first 8000 frames are skipped so that the silent opening half-buffer does not lower the
    // level.
    for (size_t i = 2 * 8000; i < frames.size(); i += 2) {
      sum += double(frames[i]) * frames[i];
      peak = std::max<int16_t>(peak, frames[i]);
    }
    double rms = std::sqrt(sum / (frames.size() / 2 - 8000));
    // 16-bit output carries the accumulators unscaled (one voice: at most
    // 252); 8-bit output puts one voice near full scale.
    EXPECT_GT(rms, version >= 0x400 ? 100 : 10000) << std::hex << version;
    EXPECT_LT(peak, 32767) << "no clipping";
    EXPECT_EQ(audio_out::stats().underruns, 0u);
  }
}

}  // namespace
