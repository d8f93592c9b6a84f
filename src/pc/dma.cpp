#include "pc/dma.h"

#include "pc/pc.h"

#include <algorithm>
#include <cstring>

namespace {

struct Channel {
  uint16_t base_address = 0, base_count = 0;
  uint16_t address = 0, count = 0;
  uint8_t page = 0;
  uint8_t mode = 0;
  bool masked = true;
  bool terminal_count = false;
};

// One 8237: four channels. `shift` is 0 for the first controller (registers
// at consecutive ports) and 1 for the second (registers at even ports).
struct Controller {
  Channel ch[4];
  bool flip_flop = false;  // false: the next byte is the low one
  unsigned shift = 0;
  uint16_t base = 0;

  void write_word_byte(uint16_t& reg, uint8_t value) {
    reg = flip_flop ? static_cast<uint16_t>((reg & 0x00FF) | (value << 8))
                    : static_cast<uint16_t>((reg & 0xFF00) | value);
    flip_flop = !flip_flop;
  }
  uint8_t read_word_byte(uint16_t reg) {
    uint8_t b = flip_flop ? static_cast<uint8_t>(reg >> 8) : static_cast<uint8_t>(reg);
    flip_flop = !flip_flop;
    return b;
  }

  void out(unsigned reg, uint8_t value) {
    if (reg < 8) {
      Channel& c = ch[reg >> 1];
      if (reg & 1) {
        write_word_byte(c.base_count, value);
        c.count = c.base_count;
      } else {
        write_word_byte(c.base_address, value);
        c.address = c.base_address;
      }
      return;
    }
    switch (reg) {
      case 0x0A:  // single mask
        ch[value & 3].masked = (value & 4) != 0;
        break;
      case 0x0B:  // mode
        ch[value & 3].mode = value;
        break;
      case 0x0C:  // clear byte pointer flip-flop
        flip_flop = false;
        break;
      case 0x0D:  // master clear
        flip_flop = false;
        for (Channel& c : ch) c.masked = true;
        break;
      case 0x0E:  // clear all masks
        for (Channel& c : ch) c.masked = false;
        break;
      case 0x0F:  // write all masks
        for (int i = 0; i < 4; ++i) ch[i].masked = (value >> i) & 1;
        break;
      default:  // command, request: no effect on memory-to-device transfers
        break;
    }
  }

  uint8_t in(unsigned reg) {
    if (reg < 8) {
      Channel& c = ch[reg >> 1];
      return read_word_byte((reg & 1) ? c.count : c.address);
    }
    if (reg == 0x08) {  // status: terminal count bits, cleared by reading
      uint8_t s = 0;
      for (int i = 0; i < 4; ++i) {
        if (ch[i].terminal_count) s |= static_cast<uint8_t>(1 << i);
        ch[i].terminal_count = false;
      }
      return s;
    }
    if (reg == 0x0F) {  // mask register (readable on later chipsets)
      uint8_t m = 0;
      for (int i = 0; i < 4; ++i) m |= static_cast<uint8_t>(ch[i].masked << i);
      return m;
    }
    return 0xFF;
  }
};

// Page register port of each channel (channel 4 cascades, its register is unused).
constexpr uint16_t kPagePort[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

class Dma8237 : public pc::PortHandler {
 public:
  Controller c[2];

  Dma8237() {
    c[0].base = 0x00;
    c[0].shift = 0;
    c[1].base = 0xC0;
    c[1].shift = 1;
  }

  Channel& channel(int n) { return c[n >> 2].ch[n & 3]; }

  uint8_t in(uint16_t port) override {
    if (port >= 0x80 && port < 0x90) {
      for (int n = 0; n < 8; ++n)
        if (kPagePort[n] == port) return channel(n).page;
      return 0xFF;
    }
    Controller& k = c[port >= 0xC0];
    unsigned off = port - k.base;
    if (off & ((1u << k.shift) - 1)) return 0xFF;  // odd ports of the second controller
    return k.in(off >> k.shift);
  }
  void out(uint16_t port, uint8_t value) override {
    if (port >= 0x80 && port < 0x90) {
      for (int n = 0; n < 8; ++n)
        if (kPagePort[n] == port) channel(n).page = value;
      return;
    }
    Controller& k = c[port >= 0xC0];
    unsigned off = port - k.base;
    if (off & ((1u << k.shift) - 1)) return;
    k.out(off >> k.shift, value);
  }

  const char* board_device() const override { return "the DMA controllers"; }

  void reset() {
    for (Controller& k : c) {
      k.flip_flop = false;
      for (Channel& ch : k.ch) ch = Channel{};
    }
  }
};

Dma8237 g_dma;
bool g_installed = false;

// One byte of memory; outside the machine's memory the bus reads all ones.
inline uint8_t peek(uint32_t addr) { return addr < pc::kMemorySize ? pc::memory[addr] : 0xFF; }

// `bytes` bytes from linear address `addr` on; beyond memory the bus reads 0xFF.
void copy_out(uint8_t* dst, uint32_t addr, size_t bytes) {
  const size_t inside = addr < pc::kMemorySize ? std::min<size_t>(bytes, pc::kMemorySize - addr) : 0;
  if (inside) std::memcpy(dst, pc::memory + addr, inside);
  if (inside < bytes) std::memset(dst + inside, 0xFF, bytes - inside);
}

}  // namespace

void dma::install() {
  if (g_installed) return;
  g_installed = true;
  pc::map_ports(0x00, 0x10, &g_dma);
  pc::map_ports(0xC0, 0x20, &g_dma);
  pc::map_ports(0x81, 0x0F, &g_dma);
}

void dma::reset() { g_dma.reset(); }

size_t dma::read(int n, uint8_t* dst, size_t units) {
  if (n < 0 || n > 7 || n == 4) return 0;
  Channel& c = g_dma.channel(n);
  if (c.masked || (c.mode & 0x0C) != 0x08) return 0;  // masked, or not a memory read
  const bool wide = n >= 4;
  const bool down = (c.mode & 0x20) != 0;
  const bool autoinit = (c.mode & 0x10) != 0;
  size_t done = 0;
  while (done < units) {
    if (!down) {
      // Ascending: copy whole runs up to the end of the count or of the
      // 64K page, whichever comes first (the DSP asks for thousands at once).
      const size_t left_in_count = static_cast<size_t>(c.count) + 1;
      const size_t left_in_page = 0x10000u - c.address;
      const size_t run = std::min({units - done, left_in_count, left_in_page});
      const size_t unit = wide ? 2 : 1;
      const uint32_t start = wide ? ((static_cast<uint32_t>(c.page & 0xFE) << 16) | (static_cast<uint32_t>(c.address) << 1))
                                  : ((static_cast<uint32_t>(c.page) << 16) | c.address);
      copy_out(dst, start, run * unit);
      dst += run * unit;
      done += run;
      c.address = static_cast<uint16_t>(c.address + run);
      c.count = static_cast<uint16_t>(c.count - run);
      if (run < left_in_count) continue;
    } else {
      if (wide) {
        uint32_t a = (static_cast<uint32_t>(c.page & 0xFE) << 16) | (static_cast<uint32_t>(c.address) << 1);
        *dst++ = peek(a);
        *dst++ = peek(a + 1);
      } else {
        *dst++ = peek((static_cast<uint32_t>(c.page) << 16) | c.address);
      }
      ++done;
      c.address = static_cast<uint16_t>(c.address - 1);
      if (c.count-- != 0) continue;
    }
    // The transfer that wraps the count is the last.
    c.terminal_count = true;
    if (autoinit) {
      c.address = c.base_address;
      c.count = c.base_count;
    } else {
      c.masked = true;
      break;
    }
  }
  return done;
}

dma::ChannelState dma::state(int n) {
  const Channel& c = g_dma.channel(n & 7);
  return {c.base_address, c.base_count, c.address, c.count, c.page, c.mode, c.masked, c.terminal_count};
}
