#include "pc/display.h"

#include <cstring>

namespace pc {
namespace {

constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint8_t kRetraceBit = 0x08;
constexpr uint8_t kDisplayDisabledBit = 0x01;

class Vga : public Device, public PortHandler {
 public:
  int mode = 3;
  uint8_t dac[768] = {};
  unsigned write_pos = 0;  // entry * 3 + component
  unsigned read_pos = 0;
  uint64_t retraces = 0;   // retraces started so far
  FrameSink* sink = nullptr;

  void power_on(Time t) {
    mode = 3;
    std::memset(dac, 0, sizeof dac);
    write_pos = read_pos = 0;
    retraces = 0;
    // The first retrace to come is the first one after `t`.
    set_next_retrace(first_retrace_after(t));
    clock = t;
  }

  bool in_retrace() const {
    // Retrace next_retrace - 1 started at or before `clock`.
    if (next_retrace == 0) return false;
    return clock >= last_start && clock < last_start + kRetraceLength;
  }

  // ---------------------------------------------------------- Device
  Time next_event() const override {
    if (in_retrace()) return last_start + kRetraceLength;
    return next_start;
  }
  void advance(Time t) override {
    while (next_start <= t) {
      clock = next_start;
      set_next_retrace(next_retrace + 1);
      ++retraces;
      if (sink) sink->show_frame({linear(kVideoMemory), dac, mode, retraces, clock});
    }
    clock = t;
  }

  // ---------------------------------------------------------- ports
  const char* board_device() const override { return "the VGA"; }

  uint8_t in(uint16_t port) override {
    switch (port) {
      case kInputStatus1:
        // Spinning on this bit is how the program waits for the retrace:
        // let the machine's time move.
        idle();
        return in_retrace() ? (kRetraceBit | kDisplayDisabledBit) : 0;
      case kDacData: {
        uint8_t v = dac[read_pos];
        read_pos = (read_pos + 1) % 768;
        return v;
      }
      case kDacWriteIndex:
        return static_cast<uint8_t>(write_pos / 3);
      default:
        return 0xFF;
    }
  }
  void out(uint16_t port, uint8_t value) override {
    switch (port) {
      case kDacWriteIndex:
        write_pos = value * 3u;
        break;
      case kDacReadIndex:
        read_pos = value * 3u;
        break;
      case kDacData:
        dac[write_pos] = value & 0x3F;
        write_pos = (write_pos + 1) % 768;
        break;
      default:
        break;
    }
  }
  // A string to the DAC's data port (a palette loaded with `rep outsb`)
  // without a call a byte.
  void outs(uint16_t port, const uint8_t* data, size_t count) override {
    if (port != kDacData) return PortHandler::outs(port, data, count);
    for (size_t i = 0; i < count; ++i) {
      dac[write_pos] = data[i] & 0x3F;
      if (++write_pos == sizeof dac) write_pos = 0;
    }
  }

  // Video BIOS function 0: set mode. Clears the mode's memory as the BIOS
  // does unless bit 7 of AL asks to keep it; the colour table starts black.
  void set_mode(uint8_t al) {
    int m = al & 0x7F;
    if (m != 0x13 && m != 3) return;  // modes the adapter does not offer
    mode = m;
    if (!(al & 0x80)) {
      if (m == 0x13) {
        std::memset(linear(kVideoMemory), 0, 0x10000);
      } else {
        // Blank text screen: spaces in light grey on black.
        uint8_t* text = linear(0xB8000);
        for (int i = 0; i < 80 * 25; ++i) {
          text[2 * i] = ' ';
          text[2 * i + 1] = 0x07;
        }
      }
    }
    std::memset(dac, 0, sizeof dac);
    write_pos = read_pos = 0;
  }

 private:
  uint64_t next_retrace = 0;  // number (from 0) of the next retrace to start
  // The starts of retraces next_retrace - 1 and next_retrace, kept with it:
  // the machine asks for them at every wait, and each is a 128-bit division.
  Time last_start = 0, next_start = 0;

  void set_next_retrace(uint64_t k) {
    next_retrace = k;
    last_start = k > 0 ? retrace_start(k - 1) : 0;
    next_start = retrace_start(k);
  }
  Time clock = 0;

  static uint64_t first_retrace_after(Time t) {
    uint64_t k = static_cast<uint64_t>(static_cast<unsigned __int128>(t) * 70086 / 70086000000000ull);
    while (retrace_start(k) <= t) ++k;
    return k;
  }
};

Vga g_vga;

void video_bios(const REGS* in, REGS* out) {
  if (in->h.ah == 0x00) {
    g_vga.set_mode(in->h.al);
  } else if (in->h.ah == 0x0F) {  // get current mode
    out->h.al = static_cast<uint8_t>(g_vga.mode);
    out->h.ah = g_vga.mode == 0x13 ? 40 : 80;
  }
}

}  // namespace

Time retrace_start(uint64_t k) {
  // 1 s / 70.086 per frame, computed from k so that no error piles up.
  return static_cast<Time>(static_cast<unsigned __int128>(k) * 1000000000000ull / 70086);
}

void set_frame_sink(FrameSink* sink) { g_vga.sink = sink; }

void display_power_on() {
  g_vga.power_on(now());
  map_ports(kDacReadIndex, 3, &g_vga);
  map_ports(kInputStatus1, 1, &g_vga);
  set_service(0x10, video_bios);
  attach(&g_vga);
}

int display_mode() { return g_vga.mode; }
const uint8_t* display_dac() { return g_vga.dac; }
uint64_t display_retraces() { return g_vga.retraces; }
bool display_in_retrace() { return g_vga.in_retrace(); }

}  // namespace pc
