/*
 * Drives the emulated DMA controllers through their ports as a driver would, then checks the
 * result through dma::state and dma::read. SetUp resets the machine and installs and resets the
 * DMA before each test, so every channel starts masked. program8 keeps the usual order for an
 * 8-bit channel: mask it, clear the byte flip-flop, set the mode, write address and count low byte
 * then high byte, set the page, unmask. The 16-bit test does the same steps by hand on the second
 * controller's ports.
 */
#include <gtest/gtest.h>

#include "pc/dma.h"
#include "pc/pc.h"

namespace {

struct SbDmaTest : ::testing::Test {
  void SetUp() override {
    pc::reset();
    dma::install();
    dma::reset();
  }
  // Programs an 8-bit channel (0..3) the way a driver does.
  void program8(int ch, uint32_t linear, uint16_t count, uint8_t mode) {
    // Page register ports for channels 0 to 3, indexed by channel.
    static const uint8_t page[4] = {0x87, 0x83, 0x81, 0x82};
    outp(0x0A, static_cast<uint8_t>(ch + 4));
    outp(0x0C, 0);
    // The channel number goes in the mode byte's low two bits: 0x58 is single mode,
    // auto-initialised, read from memory; 0x48 is the same without auto-initialisation; 0x54
    // transfers to memory.
    outp(0x0B, static_cast<uint8_t>(mode + ch));
    outp(static_cast<uint16_t>(2 * ch), static_cast<uint8_t>(linear));
    outp(static_cast<uint16_t>(2 * ch), static_cast<uint8_t>(linear >> 8));
    // The controller holds the count minus one, so a count of 100 is stored as 99.
    outp(static_cast<uint16_t>(2 * ch + 1), static_cast<uint8_t>(count - 1));
    outp(static_cast<uint16_t>(2 * ch + 1), static_cast<uint8_t>((count - 1) >> 8));
    outp(page[ch], static_cast<uint8_t>(linear >> 16));
    outp(0x0A, static_cast<uint8_t>(ch));
  }
};

TEST_F(SbDmaTest, FlipFlopOrdersTheBytesOfAddressAndCount) {
  program8(1, 0x23456, 100, 0x58);
  dma::ChannelState s = dma::state(1);
  // Only the low 16 bits of 0x23456 go to the address register; bit 16 and up become the page,
  // 0x02.
  EXPECT_EQ(s.base_address, 0x3456);
  EXPECT_EQ(s.base_count, 99);
  EXPECT_EQ(s.page, 0x02);
  EXPECT_FALSE(s.masked);
  // Reading back goes through the same flip-flop, low byte first.
  outp(0x0C, 0);
  EXPECT_EQ(inp(0x02), 0x56);
  EXPECT_EQ(inp(0x02), 0x34);
}

TEST_F(SbDmaTest, AutoInitialisationWrapsToTheBufferStart) {
  for (int i = 0; i < 8; ++i) pc::memory[0x30000 + i] = static_cast<uint8_t>(i + 1);
  program8(1, 0x30000, 4, 0x58);
  uint8_t got[10];
  ASSERT_EQ(dma::read(1, got, 10), 10u);
  // A four-byte auto-initialised block read ten bytes long runs 1..4 twice, then starts a third
  // time.
  const uint8_t want[10] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2};
  EXPECT_EQ(0, memcmp(got, want, 10));
  EXPECT_TRUE(dma::state(1).terminal_count);
  EXPECT_EQ(inp(0x08) & 0x02, 0x02);  // status shows the terminal count once
  EXPECT_EQ(inp(0x08) & 0x02, 0);
}

TEST_F(SbDmaTest, SingleCycleStopsAndMasksAtTerminalCount) {
  program8(3, 0x30000, 4, 0x48);
  uint8_t got[10];
  EXPECT_EQ(dma::read(3, got, 10), 4u);
  EXPECT_TRUE(dma::state(3).masked);
  EXPECT_EQ(dma::read(3, got, 10), 0u);
}

TEST_F(SbDmaTest, MaskedOrWrongDirectionChannelsMoveNothing) {
  uint8_t got[4];
  EXPECT_EQ(dma::read(1, got, 4), 0u);  // masked since reset
  program8(1, 0x30000, 4, 0x54);        // "write to memory": not a playback transfer
  EXPECT_EQ(dma::read(1, got, 4), 0u);
  EXPECT_EQ(dma::read(4, got, 4), 0u);  // the cascade channel
}

TEST_F(SbDmaTest, EightBitAddressWrapsInsideItsPage) {
  pc::memory[0x2FFFF] = 0x11;
  pc::memory[0x20000] = 0x22;
  pc::memory[0x30000] = 0x33;
  // Two bytes from 0x2FFFF: the address wraps to 0 inside page 2, so the second byte comes from
  // 0x20000 and not from 0x30000.
  program8(1, 0x2FFFF, 2, 0x48);
  uint8_t got[2];
  ASSERT_EQ(dma::read(1, got, 2), 2u);
  EXPECT_EQ(got[0], 0x11);
  EXPECT_EQ(got[1], 0x22);
}

TEST_F(SbDmaTest, SixteenBitChannelsAddressWordsInA128KPage) {
  // Channel 5: word address 0x8000 in page 0x03 (bit 0 of the page is ignored):
  // linear 0x20000 + 0x10000.
  pc::memory[0x30000] = 0x34;
  pc::memory[0x30001] = 0x12;
  pc::memory[0x30002] = 0x78;
  pc::memory[0x30003] = 0x56;
  outp(0xD4, 5);  // mask channel 5
  outp(0xD8, 0);
  // Mode 0x59 selects channel 1 of the second controller, which is channel 5, auto-initialised and
  // reading memory.
  outp(0xD6, 0x59);
  outp(0xC4, 0x00);
  outp(0xC4, 0x80);
  // A count of 1 means two words, four bytes.
  outp(0xC6, 1);
  outp(0xC6, 0);
  outp(0x8B, 0x03);
  outp(0xD4, 1);  // unmask
  uint8_t got[6];
  ASSERT_EQ(dma::read(5, got, 3), 3u);
  // dma::read counts words on a 16-bit channel: three words are six bytes, and the two-word block
  // starts again for the third.
  const uint8_t want[6] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(0, memcmp(got, want, 6));
}

}  // namespace
