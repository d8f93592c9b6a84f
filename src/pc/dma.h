// The two 8237 DMA controllers of the PC: channels 0..3 move bytes, channels
// 5..7 (on the second controller, cascaded through channel 4) move 16-bit
// words. Only transfers from memory to a device are performed; the devices
// that own a channel (the Sound Blaster) pull their data through read().
//
// Ports: first controller 0x00..0x0F, second controller 0xC0..0xDF (its
// registers at even addresses), page registers 0x81..0x8F. Address and count
// registers are written low byte first through the byte-pointer flip-flop.
// A channel's linear address is page << 16 | address for 8-bit channels
// (wrapping inside its 64 KiB page) and (page & 0xFE) << 16 | address << 1
// for 16-bit channels (wrapping inside its 128 KiB page).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dma {

// Maps the controllers' ports (once; later calls do nothing).
void install();
// Power-on state: every channel masked, registers zero, flip-flops clear.
void reset();

// Moves up to `units` transfers (bytes on channels 0..3, words on 5..7, as
// 2 bytes little-endian) from memory into `dst` for the device on `channel`.
// Returns the number of transfers made: fewer than asked when the channel is
// masked, not programmed to read memory, or reached its terminal count
// without auto-initialisation (the 8237 then masks it). An auto-initialising
// channel reloads its base address and count at terminal count and goes on.
size_t read(int channel, uint8_t* dst, size_t units);

// Test view of one channel.
struct ChannelState {
  uint16_t base_address, base_count;
  uint16_t address, count;  // current values
  uint8_t page;
  uint8_t mode;
  bool masked;
  bool terminal_count;  // reached since the status register was last read
};
ChannelState state(int channel);

}  // namespace dma
