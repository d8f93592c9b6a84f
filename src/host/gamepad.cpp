#include "host/gamepad.h"

namespace pc {
namespace {

struct KeyCode {
  uint8_t prefix, code;
};
// Up, Down, Left, Right (grey keys), Enter, left Ctrl, Esc.
constexpr KeyCode kCodes[] = {{0xE0, 0x48}, {0xE0, 0x50}, {0xE0, 0x4B}, {0xE0, 0x4D},
                              {0, 0x1C},    {0, 0x1D},    {0, 0x01}};

// Bits naming the source that holds a key.
constexpr uint32_t kButtonBit = 1;      // shifted by the button's number
constexpr uint32_t kAxisBit = 1 << 16;  // shifted by axis * 2 + side

}  // namespace

void Gamepads::set(int pad, Key key, uint32_t source, bool down) {
  uint32_t& held = held_[pad][key];
  bool was = held != 0;
  held = down ? (held | source) : (held & ~source);
  bool is = held != 0;
  if (was == is) return;
  int& pads = pad_count_[key];
  pads += is ? 1 : -1;
  // Only the first pad down and the last pad up reach the machine.
  if ((is && pads == 1) || (!is && pads == 0)) {
    const KeyCode& k = kCodes[key];
    sink_.key(k.prefix, is ? k.code : static_cast<uint8_t>(k.code | 0x80));
  }
}

void Gamepads::button(int pad, PadButton button, bool down) {
  if (pad < 0 || pad >= kMaxPads) return;
  uint32_t source = kButtonBit << static_cast<int>(button);
  if (button != PadButton::kCount) set(pad, button_key_[static_cast<int>(button)], source, down);
}

void Gamepads::bind(PadButton button, Key key) {
  if (button != PadButton::kCount && key < kKeyCount) button_key_[static_cast<int>(button)] = key;
}

void Gamepads::axis(int pad, PadAxis axis, int value) {
  if (pad < 0 || pad >= kMaxPads) return;
  const int a = static_cast<int>(axis);
  const uint32_t low = kAxisBit << (a * 2), high = kAxisBit << (a * 2 + 1);
  auto side = [&](Key key, uint32_t source, int push) {
    bool holding = held_[pad][key] & source;
    bool down = holding ? push > kReleased : push > kPushed;
    set(pad, key, source, down);
  };
  switch (axis) {
    case PadAxis::kLeftX:
      side(kLeftKey, low, -value);
      side(kRightKey, high, value);
      break;
    case PadAxis::kLeftY:  // SDL's y grows downwards
      side(kUpKey, low, -value);
      side(kDownKey, high, value);
      break;
    case PadAxis::kRightTrigger:
      side(kCtrl, high, value);
      break;
    case PadAxis::kCount:
      break;
  }
}

void Gamepads::removed(int pad) {
  if (pad < 0 || pad >= kMaxPads) return;
  for (int key = 0; key < kKeyCount; ++key) set(pad, static_cast<Key>(key), ~0u, false);
}

}  // namespace pc
