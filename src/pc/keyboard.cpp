#include "pc/keyboard.h"

#include "pc/pc.h"

namespace pc {
namespace {

constexpr uint16_t kData = 0x60;
constexpr uint16_t kSystemControl = 0x61;
constexpr uint16_t kStatus = 0x64;
constexpr Time kByteSpacing = 1000000;  // 1 ms between two bytes on the line

// ---------------------------------------------------------------- controller
class Controller : public Device, public PortHandler {
 public:
  void power_on(Time t) {
    head = tail = 0;
    data = 0;
    full = false;
    control = 0;
    ready_at = t;
  }

  void send(uint8_t byte) {
    uint8_t next = static_cast<uint8_t>(tail + 1);
    if (next == head) return;  // the keyboard's buffer overflows: dropped
    queue[tail] = byte;
    tail = next;
  }
  bool busy() const { return full || head != tail; }
  const char* board_device() const override { return "the keyboard controller"; }

  Time next_event() const override { return (full || head == tail) ? kNever : ready_at; }
  void advance(Time t) override {
    if (full || head == tail || t < ready_at) return;
    data = queue[head];
    head = static_cast<uint8_t>(head + 1);
    full = true;
    ready_at = t + kByteSpacing;
    raise_irq(1);
  }

  uint8_t in(uint16_t port) override {
    switch (port) {
      case kData:
        full = false;
        return data;
      case kSystemControl:
        return control;
      case kStatus:
        return static_cast<uint8_t>(0x14 | (full ? 1 : 0));  // system flag, inhibit off
      default:
        return 0xFF;
    }
  }
  void out(uint16_t port, uint8_t value) override {
    if (port == kSystemControl) control = value;
    // Controller commands on 0x64 and keyboard commands on 0x60 are accepted
    // and ignored: nothing the program sends changes what the keys do.
  }

 private:
  uint8_t queue[256] = {};
  uint8_t head = 0, tail = 0;
  uint8_t data = 0;
  bool full = false;
  uint8_t control = 0;
  Time ready_at = 0;
};
Controller g_controller;

// ---------------------------------------------------------------- BIOS
// Characters of the keys of scan codes 0x00..0x39, without and with Shift.
constexpr char kPlain[] =
    "\0\x1b"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";
static_assert(sizeof kPlain == 0x3A + 1 && sizeof kShifted == 0x3A + 1);

constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36, kCtrl = 0x1D, kAlt = 0x38,
                  kCapsLock = 0x3A, kNumLock = 0x45;

// Characters of the keypad's keys 0x47..0x53 while Num Lock is on.
constexpr char kKeypad[] = "789-456+1230.";
static_assert(sizeof kKeypad == 0x53 - 0x47 + 2);

struct BiosKeyboard {
  // Type-ahead buffer of (scan code << 8 | character) words; one slot stays
  // free to tell full from empty, so it holds 15 keys as the BIOS's does.
  uint16_t buffer[16] = {};
  unsigned head = 0, tail = 0;
  bool left_shift = false, right_shift = false, ctrl = false, alt = false, caps = false;
  // Num Lock is off at power-on, as this BIOS has no setting to turn it on:
  // the keypad starts as cursor keys. Each press of the key toggles it; a
  // held key's typematic repeats do not.
  bool num = false, num_held = false;
  bool extended = false;    // an 0xE0 prefix came before this byte
  int skip = 0;             // bytes of a Pause sequence still to come
  int pending_scan = -1;    // second half of a getch() of a key without character

  void put(uint8_t character, uint8_t scan) {
    unsigned next = (tail + 1) % 16;
    if (next == head) return;  // full: the BIOS beeps and drops the key
    buffer[tail] = static_cast<uint16_t>(scan << 8 | character);
    tail = next;
  }
  bool empty() const { return head == tail; }
  uint16_t take() {
    uint16_t k = buffer[head];
    head = (head + 1) % 16;
    return k;
  }

  void byte(uint8_t b) {
    if (skip > 0) {
      --skip;
      return;
    }
    if (b == 0xE0) {
      extended = true;
      return;
    }
    if (b == 0xE1) {  // Pause: E1 1D 45 E1 9D C5, no key for the buffer
      skip = 2;
      return;
    }
    bool grey = extended;
    extended = false;
    bool release = b & 0x80;
    uint8_t scan = b & 0x7F;

    switch (scan) {
      case kLeftShift:
      case kRightShift:
        if (grey) return;  // the fake shifts around grey keys
        (scan == kLeftShift ? left_shift : right_shift) = !release;
        return;
      case kCtrl:
        ctrl = !release;
        return;
      case kAlt:
        alt = !release;
        return;
      case kCapsLock:
        if (!release) caps = !caps;
        return;
      case kNumLock:
        if (!release && !num_held) num = !num;
        num_held = !release;
        return;
      default:
        break;
    }
    if (release) return;
    press(scan, grey);
  }

  void press(uint8_t scan, bool grey) {
    if (grey) {
      if (scan == 0x1C) return put(ctrl ? '\n' : '\r', scan);  // keypad Enter
      if (scan == 0x35) return put('/', scan);                 // keypad /
      if (scan >= 0x47 && scan <= 0x53) return put(0, scan);   // grey cursor keys
      return;
    }
    if (scan == 0x4A) return put('-', scan);
    if (scan == 0x4E) return put('+', scan);
    if ((scan >= 0x3B && scan <= 0x44) || scan == 0x57 || scan == 0x58) return put(0, scan);
    if (scan >= 0x47 && scan <= 0x53) {
      // Num Lock makes the keypad type digits; Shift turns it back for the
      // time it is held, either way round. The scan code stays the keypad's.
      const bool digits = num != (left_shift || right_shift);
      if (digits && !alt && !ctrl) return put(static_cast<uint8_t>(kKeypad[scan - 0x47]), scan);
      if (scan != 0x4C) put(0, scan);  // keypad as cursor keys
      return;
    }
    if (scan >= sizeof kPlain - 1) return;
    char c = kPlain[scan];
    if (c == 0) return;
    if (alt) return put(0, scan);
    if (ctrl) {
      if (c >= 'a' && c <= 'z') return put(static_cast<uint8_t>(c - 'a' + 1), scan);
      if (c == '\r') return put('\n', scan);
      if (c == '\b') return put(0x7F, scan);
      if (c == '\x1b') return put(0x1B, scan);
      return;
    }
    bool shift = left_shift || right_shift;
    bool letter = c >= 'a' && c <= 'z';
    if (letter && caps) shift = !shift;
    put(static_cast<uint8_t>(shift ? kShifted[scan] : c), scan);
  }
};
BiosKeyboard g_bios;

}  // namespace

void keyboard_send(uint8_t byte) { g_controller.send(byte); }
bool keyboard_busy() { return g_controller.busy(); }

void bios_keyboard_handler() {
  uint8_t b = inp(kData);
  uint8_t control = inp(kSystemControl);
  outp(kSystemControl, control | 0x80);
  outp(kSystemControl, control);
  g_bios.byte(b);
  outp(0x20, 0x20);
}

bool key_for_character(char c, uint8_t& scan, bool& shift) {
  if (c == '\0') return false;
  for (uint8_t i = 1; i < sizeof kPlain - 1; ++i) {
    if (kPlain[i] == c || kShifted[i] == c) {
      scan = i;
      shift = kPlain[i] != c;
      return true;
    }
  }
  return false;
}

void keyboard_power_on() {
  g_controller.power_on(now());
  g_bios = BiosKeyboard{};
  map_ports(kData, 2, &g_controller);
  map_ports(kStatus, 1, &g_controller);
  claim_irq(1, "the keyboard");
  attach(&g_controller);
  dos_setvect(9, bios_keyboard_handler);
}

}  // namespace pc

int getch() {
  pc::BiosKeyboard& k = pc::g_bios;
  for (;;) {
    if (k.pending_scan >= 0) {
      int scan = k.pending_scan;
      k.pending_scan = -1;
      return scan;
    }
    pc::poll();
    if (!k.empty()) {
      uint16_t key = k.take();
      int character = key & 0xFF;
      if (character == 0) k.pending_scan = key >> 8;
      return character;
    }
    if (pc::Host* h = pc::host()) h->waiting_for_key();
    pc::idle();
  }
}

int kbhit() {
  pc::poll();
  if (pc::g_bios.pending_scan >= 0 || !pc::g_bios.empty()) return 1;
  if (pc::Host* h = pc::host()) h->waiting_for_key();
  pc::idle();
  return 0;
}
