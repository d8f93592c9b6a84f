#include "pc/pc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

uint8_t pc::memory[pc::kMemorySize];

namespace {

// Memory is static storage, zero until something writes it, and nothing
// does before the first reset: that reset leaves it alone, so that the pages
// the game never uses are never touched.
bool g_memory_untouched = true;

std::array<pc::PortHandler*, 65536> g_ports{};
std::array<isr_t, 256> g_vectors{};
std::array<pc::Service, 256> g_services{};
std::vector<pc::Device*> g_devices;
std::array<const char*, 16> g_irq_owners{};
constexpr const char* kCascade = "the cascade of the second interrupt controller";

pc::Time g_clock = 0;
pc::Host* g_host = nullptr;
bool g_interrupts_enabled = true;
bool g_in_handler = false;
bool g_in_poll = false;

// ---------------------------------------------------------------- 8259 pair
struct Pic8259 {
  uint8_t irr = 0;  // requests waiting
  uint8_t isr = 0;  // in service
  uint8_t imr = 0;  // masked
  uint8_t base_port;

  // Non-specific EOI: clears the in-service bit of highest priority.
  void eoi() {
    for (int i = 0; i < 8; ++i) {
      if (isr & (1 << i)) {
        isr &= static_cast<uint8_t>(~(1 << i));
        return;
      }
    }
  }
};

class PicPorts : public pc::PortHandler {
 public:
  Pic8259 pic[2] = {{0, 0, 0, 0x20}, {0, 0, 0, 0xA0}};

  uint8_t in(uint16_t port) override {
    Pic8259& p = pic[port >= 0xA0];
    // Command port reads give the request register (OCW3 default).
    return (port & 1) ? p.imr : p.irr;
  }
  void out(uint16_t port, uint8_t value) override {
    Pic8259& p = pic[port >= 0xA0];
    if (port & 1) {
      p.imr = value;
    } else if ((value & 0xE0) == 0x20) {  // non-specific EOI
      p.eoi();
    } else if ((value & 0xE0) == 0x60) {  // specific EOI
      p.isr &= static_cast<uint8_t>(~(1 << (value & 7)));
    }
    // Initialisation words are accepted and ignored: the vector bases stay
    // those the BIOS programmed.
  }
  const char* board_device() const override { return "the interrupt controllers"; }
};
PicPorts g_pic;

// Highest-priority deliverable IRQ, or -1. Priority: 0, 1, (8..15 via 2), 3..7.
int pending_irq() {
  Pic8259& m = g_pic.pic[0];
  Pic8259& s = g_pic.pic[1];
  if ((m.irr | s.irr) == 0) return -1;  // nothing requested: the common case, checked after every event
  for (int i = 0; i < 8; ++i) {
    uint8_t bit = static_cast<uint8_t>(1 << i);
    if (m.isr & bit) return -1;  // this or higher priority is in service
    if (i == 2) {
      if (m.imr & bit) continue;
      for (int j = 0; j < 8; ++j) {
        uint8_t sbit = static_cast<uint8_t>(1 << j);
        if (s.isr & sbit) break;
        if ((s.irr & sbit) && !(s.imr & sbit)) return 8 + j;
      }
      continue;
    }
    if ((m.irr & bit) && !(m.imr & bit)) return i;
  }
  return -1;
}

// The handler found in a vector nobody installed: acknowledges and returns,
// as the BIOS's default handler does.
void default_irq_handler() {
  outp(0xA0, 0x20);
  outp(0x20, 0x20);
}

void deliver_irqs() {
  if (!g_interrupts_enabled || g_in_handler) return;
  for (;;) {
    int irq = pending_irq();
    if (irq < 0) return;
    Pic8259& m = g_pic.pic[0];
    if (irq < 8) {
      m.irr &= static_cast<uint8_t>(~(1 << irq));
      m.isr |= static_cast<uint8_t>(1 << irq);
    } else {
      Pic8259& s = g_pic.pic[1];
      s.irr &= static_cast<uint8_t>(~(1 << (irq - 8)));
      s.isr |= static_cast<uint8_t>(1 << (irq - 8));
      m.isr |= 0x04;
    }
    isr_t handler = g_vectors[pc::irq_vector(irq)];
    g_in_handler = true;
    g_interrupts_enabled = false;  // entered through an interrupt gate
    (handler ? handler : default_irq_handler)();
    g_interrupts_enabled = true;  // iret restores the flag
    g_in_handler = false;
  }
}

void advance_devices(pc::Time t) {
  for (pc::Device* d : g_devices) d->advance(t);
  g_clock = t;
}

// Moves the clock to `target`, stopping at every device event on the way so
// that IRQs are delivered in time order.
void run_until(pc::Time target) {
  deliver_irqs();
  for (;;) {
    pc::Time t = pc::next_event();
    if (t > target) break;
    advance_devices(std::max(t, g_clock));
    deliver_irqs();
  }
  if (target > g_clock) advance_devices(target);
  deliver_irqs();
}

// DPMI conventional-memory allocator: first fit over paragraphs, in the
// range a DOS program would find free under the extender.
constexpr uint32_t kFirstFreeParagraph = 0x1000;  // 64 KiB
constexpr uint32_t kLastParagraph = 0xA000;       // 640 KiB
struct DosBlock {
  uint16_t selector;
  uint32_t segment;
  uint32_t paragraphs;
};
std::vector<DosBlock> g_dos_blocks;
uint16_t g_next_selector = 0x100;

void dpmi_service(const REGS* in, REGS* out) {
  *out = *in;
  out->x.cflag = 0;
  switch (in->w.ax) {
    case 0x0100: {  // allocate DOS memory block
      uint32_t want = in->w.bx;
      uint32_t seg = kFirstFreeParagraph;
      std::vector<DosBlock> sorted = g_dos_blocks;
      std::sort(sorted.begin(), sorted.end(),
                [](const DosBlock& a, const DosBlock& b) { return a.segment < b.segment; });
      for (const DosBlock& b : sorted) {
        if (seg + want <= b.segment) break;
        seg = std::max(seg, b.segment + b.paragraphs);
      }
      if (want == 0 || seg + want > kLastParagraph) {
        out->w.ax = 8;  // insufficient memory
        out->w.bx = 0;
        out->x.cflag = 1;
        return;
      }
      uint16_t sel = g_next_selector;
      g_next_selector = static_cast<uint16_t>(g_next_selector + 8);
      g_dos_blocks.push_back({sel, seg, want});
      out->w.ax = static_cast<uint16_t>(seg);
      out->w.dx = sel;
      return;
    }
    case 0x0101: {  // free DOS memory block
      auto it = std::find_if(g_dos_blocks.begin(), g_dos_blocks.end(),
                             [&](const DosBlock& b) { return b.selector == in->w.dx; });
      if (it == g_dos_blocks.end()) {
        out->w.ax = 9;  // invalid memory block
        out->x.cflag = 1;
        return;
      }
      g_dos_blocks.erase(it);
      return;
    }
    default:
      out->x.cflag = 1;
  }
}

struct CoreInit {
  CoreInit() {
    pc::map_ports(0x20, 2, &g_pic);
    pc::map_ports(0xA0, 2, &g_pic);
    pc::set_service(0x31, dpmi_service);
    g_pic.pic[0].imr = 0xF8;
    g_pic.pic[1].imr = 0xFF;
    g_irq_owners[2] = kCascade;
  }
};
CoreInit g_core_init;

}  // namespace

// ---------------------------------------------------------------- ports
uint8_t inp(uint16_t port) {
  pc::PortHandler* h = g_ports[port];
  return h ? h->in(port) : 0xFF;  // an empty ISA bus reads all ones
}
void outp(uint16_t port, uint8_t value) {
  if (pc::PortHandler* h = g_ports[port]) h->out(port, value);
}
uint16_t inpw(uint16_t port) {
  pc::PortHandler* h = g_ports[port];
  return h ? h->inw(port) : 0xFFFF;
}
void outpw(uint16_t port, uint16_t value) {
  if (pc::PortHandler* h = g_ports[port]) h->outw(port, value);
}
void outsb(uint16_t port, const uint8_t* data, size_t count) {
  if (pc::PortHandler* h = g_ports[port]) h->outs(port, data, count);
}

uint16_t pc::PortHandler::inw(uint16_t port) {
  return static_cast<uint16_t>(in(port) | (inp(static_cast<uint16_t>(port + 1)) << 8));
}
void pc::PortHandler::outw(uint16_t port, uint16_t value) {
  out(port, static_cast<uint8_t>(value));
  outp(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}
void pc::PortHandler::outs(uint16_t port, const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) out(port, data[i]);
}

void pc::map_ports(uint16_t first, unsigned count, PortHandler* handler) {
  for (unsigned i = 0; i < count && first + i < 65536; ++i) g_ports[first + i] = handler;
}
pc::PortHandler* pc::port_handler(uint16_t port) { return g_ports[port]; }
int pc::board_port_in(uint16_t first, unsigned count) {
  for (unsigned i = 0; i < count && first + i < 65536; ++i) {
    const PortHandler* h = g_ports[first + i];
    if (h && h->board_device()) return static_cast<int>(first + i);
  }
  return -1;
}
void pc::unmap_ports(uint16_t first, unsigned count) { map_ports(first, count, nullptr); }

// ---------------------------------------------------------------- vectors
isr_t dos_getvect(int vector) { return g_vectors[static_cast<uint8_t>(vector)]; }
void dos_setvect(int vector, isr_t handler) { g_vectors[static_cast<uint8_t>(vector)] = handler; }

void disable() { g_interrupts_enabled = false; }
void enable() {
  if (g_in_handler) return;  // the handler's iret restores the flag
  g_interrupts_enabled = true;
  deliver_irqs();
}

int int386(int intno, const REGS* in, REGS* out) {
  pc::Service s = g_services[static_cast<uint8_t>(intno)];
  if (s) {
    REGS result = *in;
    s(in, &result);
    *out = result;
  } else {
    *out = *in;
    out->x.cflag = 1;
  }
  return static_cast<int>(out->x.eax);
}

void pc::set_service(int intno, Service service) { g_services[static_cast<uint8_t>(intno)] = service; }

// ---------------------------------------------------------------- PIC
void pc::raise_irq(int irq) {
  if (irq < 0 || irq > 15) return;
  if (irq < 8) {
    g_pic.pic[0].irr |= static_cast<uint8_t>(1 << irq);
  } else {
    g_pic.pic[1].irr |= static_cast<uint8_t>(1 << (irq - 8));
  }
}
void pc::claim_irq(int irq, const char* device) {
  if (irq >= 0 && irq < 16) g_irq_owners[static_cast<size_t>(irq)] = device;
}
const char* pc::irq_owner(int irq) {
  return irq >= 0 && irq < 16 ? g_irq_owners[static_cast<size_t>(irq)] : nullptr;
}
int pc::irq_vector(int irq) { return irq < 8 ? 8 + irq : 0x70 + (irq - 8); }
pc::PicState pc::pic_state() {
  PicState s;
  for (int i = 0; i < 2; ++i) {
    s.irr[i] = g_pic.pic[i].irr;
    s.isr[i] = g_pic.pic[i].isr;
    s.imr[i] = g_pic.pic[i].imr;
  }
  return s;
}

// ---------------------------------------------------------------- time
pc::Time pc::now() { return g_clock; }

void pc::attach(Device* device) {
  if (std::find(g_devices.begin(), g_devices.end(), device) == g_devices.end()) {
    g_devices.push_back(device);
    device->advance(g_clock);
  }
}
void pc::detach(Device* device) {
  g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), device), g_devices.end());
}

pc::Time pc::next_event() {
  Time t = kNever;
  for (const Device* d : g_devices) t = std::min(t, d->next_event());
  return t;
}

void pc::set_host(Host* host) { g_host = host; }
pc::Host* pc::host() { return g_host; }

void pc::poll() {
  if (g_in_poll) return;  // a wait inside a device or handler: time stands
  g_in_poll = true;
  Time target = g_host ? g_host->now() : g_clock;
  run_until(std::max(target, g_clock));
  g_in_poll = false;
}

void pc::idle() {
  // Inside a device or an interrupt handler waiting cannot move time: the
  // rest of the machine is stopped until the handler returns.
  if (g_in_poll || g_in_handler) return;
  poll();
  if (!g_host) return;
  g_host->idle(next_event());
  poll();
}

void pc::reset() {
  if (!g_memory_untouched) std::memset(memory, 0, sizeof memory);
  g_memory_untouched = false;
  g_vectors.fill(nullptr);
  g_pic.pic[0] = {0, 0, 0xF8, 0x20};
  g_pic.pic[1] = {0, 0, 0xFF, 0xA0};
  g_interrupts_enabled = true;
  g_in_handler = false;
  g_dos_blocks.clear();
  g_next_selector = 0x100;
  g_devices.clear();
  g_irq_owners.fill(nullptr);
  g_irq_owners[2] = kCascade;
  g_clock = 0;
}
