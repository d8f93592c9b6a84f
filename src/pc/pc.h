// The software PC: the small machine the game's code runs on natively.
//
// Only what the game touches is modelled, at the level the game talks to it:
// I/O ports, the interrupt vector table, the two 8259 interrupt controllers,
// the interrupt flag, the first megabyte of memory with the DPMI services that
// hand out blocks of it, and software interrupt services (video BIOS, DPMI).
// Devices (VGA, keyboard controller, PIT, Sound Blaster, DMA, UltraSound) plug
// into this core: they own ports, keep their own notion of when their next
// event falls due, and raise IRQs.
//
// Time: the machine has one clock, in nanoseconds since power-on. It moves
// only inside pc::poll() / pc::idle(), which bring every device up to the
// host's "now" in time order and deliver each IRQ that fell due by calling the
// handler in its vector. Interrupt handlers therefore run between two
// statements of the main program, never on another thread and never nested.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/host.h"

// ---------------------------------------------------------------- ports
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
// 16-bit accesses go to the device that owns the port as one access.
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);
// `rep outsb`: `count` bytes to one port, in order, as one access of the
// device that owns it (a whole palette to the DAC in one go).
void outsb(uint16_t port, const uint8_t* data, size_t count);

// ---------------------------------------------------------------- interrupts
// An interrupt handler: entered as an interrupt, returns as one. Calling the
// previous handler "as an interrupt" is a plain call here.
using isr_t = void (*)();

// DOS get / set interrupt vector (int 0x21 functions 0x35 / 0x25).
isr_t dos_getvect(int vector);
void dos_setvect(int vector, isr_t handler);

// cli / sti. Delivery of IRQs waits while interrupts are disabled.
void disable();
void enable();

// ---------------------------------------------------------------- BIOS / DPMI
// Register block of a software interrupt call, laid out like the 32-bit
// registers of the processor so that .w.ax is the low half of .x.eax.
union REGS {
  struct {
    uint32_t eax, ebx, ecx, edx, esi, edi, cflag;
  } x;
  struct {
    uint16_t ax, eax_hi, bx, ebx_hi, cx, ecx_hi, dx, edx_hi, si, esi_hi, di, edi_hi;
    uint32_t cflag;
  } w;
  struct {
    uint8_t al, ah, eax_b2, eax_b3, bl, bh, ebx_b2, ebx_b3, cl, ch, ecx_b2, ecx_b3, dl, dh,
        edx_b2, edx_b3;
  } h;
};

// Software interrupt: int 0x10 (video BIOS, served by the VGA) and int 0x31
// (DPMI: 0x0100 allocate DOS memory, BX = paragraphs -> AX = real-mode
// segment, DX = selector; 0x0101 free, DX = selector; carry set on failure).
// Returns out->x.eax. An interrupt nobody serves sets the carry flag.
int int386(int intno, const REGS* in, REGS* out);

namespace pc {

// ---------------------------------------------------------------- memory
// The first megabyte plus the HMA margin. A "linear address" is an offset into
// this array; video memory is 0xA0000..0xAFFFF.
constexpr uint32_t kMemorySize = 0x110000;
constexpr uint32_t kVideoMemory = 0xA0000;
extern uint8_t memory[kMemorySize];

// Pointer to linear address `addr` (must be below kMemorySize).
inline uint8_t* linear(uint32_t addr) { return memory + addr; }
// Linear address of a pointer into `memory`.
inline uint32_t linear_of(const void* p) {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - memory);
}

// ---------------------------------------------------------------- time
Time now();

// A device with a clock of its own. The scheduler never advances a device
// past its next_event() without first stopping there, so a device raises its
// IRQs at their exact times.
class Device {
 public:
  virtual ~Device() = default;
  // Earliest machine time at which the device changes state visibly (an IRQ,
  // a status bit, a consumed sample block); kNever if none is planned.
  virtual Time next_event() const = 0;
  // Brings the device's state up to machine time `t` (never earlier than the
  // last call's).
  virtual void advance(Time t) = 0;
};
void attach(Device* device);
void detach(Device* device);

// A device that owns I/O ports.
class PortHandler {
 public:
  virtual ~PortHandler() = default;
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
  // 16-bit accesses; by default two byte accesses to port and port + 1.
  virtual uint16_t inw(uint16_t port);
  virtual void outw(uint16_t port, uint16_t value);
  // A string of bytes to one port; by default one out() a byte.
  virtual void outs(uint16_t port, const uint8_t* data, size_t count);
  // The name of a device of the machine itself ("the VGA"); nullptr for a
  // card in a slot. A card is never placed over the machine's own ports.
  virtual const char* board_device() const { return nullptr; }
};
void map_ports(uint16_t first, unsigned count, PortHandler* handler);
// The device that owns `port` (nullptr: none); lets a test put a recorder in
// front of a device.
PortHandler* port_handler(uint16_t port);
void unmap_ports(uint16_t first, unsigned count);
// The first port of first .. first + count - 1 that a device of the machine
// itself answers, or -1 when all are free for a card.
int board_port_in(uint16_t first, unsigned count);

// Software interrupt service (int 0x10, int 0x31, ...).
using Service = void (*)(const REGS* in, REGS* out);
void set_service(int intno, Service service);

// ---------------------------------------------------------------- PIC
// IRQ lines 0..15 (8..15 on the slave 8259, cascaded on IRQ 2). A raised IRQ
// is delivered when unmasked, not already in service, no IRQ of higher
// priority in service, and interrupts enabled. Vectors: IRQ n -> 8 + n for
// 0..7, 0x70 + (n - 8) for 8..15.
void raise_irq(int irq);
int irq_vector(int irq);
// IRQ lines the machine's own devices use (0 the timer, 1 the keyboard, 2 the
// cascade): each device claims its line at power-on, and a card must not
// take one. irq_owner names the device, or gives nullptr for a free line.
void claim_irq(int irq, const char* device);
const char* irq_owner(int irq);
// Test view of the controllers' registers.
struct PicState {
  uint8_t irr[2], isr[2], imr[2];
};
PicState pic_state();

// ---------------------------------------------------------------- clock
// Brings the machine up to the host's now and delivers due IRQs.
void poll();
// The program waits: polls, and when nothing fell due lets the host idle.
void idle();
// Earliest next_event() among attached devices.
Time next_event();

// The bare machine: memory and vectors cleared, PICs all masked off but IRQ
// 0, 1 and 2 (as the BIOS leaves them), every device detached, services kept,
// no IRQ line claimed but the cascade's.
// The clock starts again at 0. pc::power_on() (pc/machine.h) builds the
// whole PC on top of this.
void reset();

}  // namespace pc
