#include "pc/timer.h"

#include <cstring>

namespace pc {
namespace {

constexpr uint16_t kChannel0 = 0x40;
constexpr uint16_t kCommand = 0x43;
constexpr uint32_t kTimeOfDay = 0x46C;       // BIOS data area
constexpr uint32_t kMidnightFlag = 0x470;
constexpr uint32_t kTicksPerDay = 0x1800B0;

class Pit : public Device, public PortHandler {
 public:
  void power_on(Time t) {
    divisor = 65536;
    access = 3;
    low_next = true;
    latch = 0;
    restart(t);
  }

  uint32_t divisor = 65536;
  uint64_t ticks = 0;

  Time next_event() const override { return tick_time(count + 1); }
  void advance(Time t) override {
    // Each tick raises the line; ticks that fall due while an earlier request
    // still waits merge into it, as they do in the interrupt controller.
    while (tick_time(count + 1) <= t) {
      ++count;
      ++ticks;
      raise_irq(0);
    }
  }

  const char* board_device() const override { return "the system timer"; }

  uint8_t in(uint16_t port) override {
    if (port != kChannel0) return 0xFF;
    // Current count, low byte then high byte (no latch command needed).
    uint32_t elapsed = static_cast<uint32_t>(
        (static_cast<unsigned __int128>(now() - start) * kPitClock / kSecond) % divisor);
    uint32_t value = (divisor - elapsed) & 0xFFFF;
    bool low = read_low;
    read_low = !read_low || access != 3;
    return static_cast<uint8_t>(low ? value : value >> 8);
  }
  void out(uint16_t port, uint8_t value) override {
    if (port == kCommand) {
      if ((value >> 6) != 0) return;  // channels 1 and 2: nothing attached
      int rw = (value >> 4) & 3;
      if (rw == 0) return;  // latch command: reads are live anyway
      access = rw;
      low_next = rw != 2;
      read_low = rw != 2;
      return;
    }
    if (port != kChannel0) return;
    if (access == 1) {
      load(value);
    } else if (access == 2) {
      load(static_cast<uint32_t>(value) << 8);
    } else if (low_next) {
      latch = value;
      low_next = false;
    } else {
      load(latch | static_cast<uint32_t>(value) << 8);
      low_next = true;
    }
  }

 private:
  Time start = 0;        // when the current count began
  uint64_t count = 0;    // ticks since `start`
  int access = 3;        // 1 low byte, 2 high byte, 3 low then high
  bool low_next = true;
  bool read_low = true;
  uint32_t latch = 0;

  void load(uint32_t d) {
    divisor = d == 0 ? 65536 : d;
    restart(now());
  }
  void restart(Time t) {
    start = t;
    count = 0;
  }
  Time tick_time(uint64_t k) const {
    return start + static_cast<Time>(static_cast<unsigned __int128>(k) * divisor * kSecond / kPitClock);
  }
};
Pit g_pit;

uint32_t read32(uint32_t addr) {
  uint32_t v;
  std::memcpy(&v, linear(addr), 4);
  return v;
}
void write32(uint32_t addr, uint32_t v) { std::memcpy(linear(addr), &v, 4); }

}  // namespace

uint32_t timer_divisor() { return g_pit.divisor; }
uint64_t timer_ticks() { return g_pit.ticks; }
uint32_t bios_time_of_day() { return read32(kTimeOfDay); }

void bios_timer_handler() {
  uint32_t t = read32(kTimeOfDay) + 1;
  if (t >= kTicksPerDay) {
    t = 0;
    *linear(kMidnightFlag) = 1;
  }
  write32(kTimeOfDay, t);
  outp(0x20, 0x20);
}

void timer_power_on() {
  g_pit.power_on(now());
  g_pit.ticks = 0;
  write32(kTimeOfDay, 0);
  map_ports(kChannel0, 4, &g_pit);
  claim_irq(0, "the system timer");
  attach(&g_pit);
  dos_setvect(8, bios_timer_handler);
}

}  // namespace pc
