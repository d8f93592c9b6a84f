// The Sound Blaster's DSP: a card at a base port with one IRQ, an 8-bit DMA
// channel and, on a Sound Blaster 16, a 16-bit one.
//
// Ports (base +): 0x6 reset, 0xA read data, 0xC write command/data (reading
// it gives the busy bit 7), 0xE read-buffer status (bit 7: a byte waits;
// reading it also acknowledges an 8-bit interrupt), 0xF acknowledge a 16-bit
// interrupt. A reset (1 then 0 to base + 6) stops every transfer and puts
// 0xAA in the read buffer at once. Answers are immediate: the DSP is never
// busy and never makes the program wait (a hung DSP is available for tests).
//
// Output: the DSP fetches its samples through the 8237 model out of the
// machine's memory at its rate, in machine time, and sends them to the
// machine's sound output (mono; 8-bit unsigned or 16-bit signed). It raises
// its IRQ after every block; an auto-initialised transfer goes on with the
// next block, a single-cycle one stops.
#pragma once

#include <cstdint>

namespace sb16 {

struct Config {
  uint16_t port = 0x220;
  int irq = 5;
  int dma = 1;     // 8-bit channel
  int dma16 = 5;   // 16-bit channel; 0: none (a card older than the 16)
  // DSP version, major * 256 + minor; 0: 4.05 when a 16-bit channel is
  // configured, else 3.02.
  uint16_t version = 0;
  bool hung = false;  // for tests: the DSP never answers and stays busy
};

// The card the environment describes: "BLASTER" (A port, I irq, D dma,
// H dma16, read as the game reads them: A in hexadecimal digits, the others
// decimal, or octal with a leading 0) and, optionally, "MORVEK_SB_VERSION"
// ("3.02", "4.05", "2.00" ...). Returns false when "BLASTER" is not set.
bool config_from_environment(Config* cfg);

// Puts the card into the machine (replacing one already there) / takes it out.
// A card is never placed on a port the machine's own devices answer nor on
// an IRQ line one of them uses (pc::board_port_in, pc::irq_owner): install
// then says why in a notice, leaves the machine without a Sound Blaster and
// returns false.
bool install(const Config& cfg);
void remove();
bool installed();

// Test view of the DSP.
struct State {
  uint16_t version;
  bool playing;        // a transfer is running (not paused, not ended)
  bool paused;
  bool sixteen_bit;
  bool auto_init;
  bool high_speed;
  bool speaker;
  uint8_t time_constant;  // last one given with 0x40
  uint16_t rate;          // last rate given with 0x41
  double output_rate;     // samples per second of the transfer; 0 before the first
  uint32_t block_length;  // samples per block
  uint64_t samples;       // samples played since install
  uint64_t irqs;          // interrupts raised since install
};
State state();

}  // namespace sb16
