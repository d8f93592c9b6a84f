/*
 * Turns controller presses into set-1 keyboard scan codes for a name field. press keeps three
 * pieces of state: the character being turned (letter_), where the field's cursor stands
 * (cursor_), and whether typing moved it on (advanced_). type sends a character's key, wrapped in
 * Shift press and release when the character needs it. Turning a character again first sends
 * Backspace, but only if its last typing moved the cursor on; on the last cell the key overwrites
 * in place instead.
 */
#include "host/pad_typing.h"

#include <cstring>

#include "pc/keyboard.h"

namespace pc {
namespace {

// kLetterCount is 37, and the space is the last letter, index 36.
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr int kLetterCount = sizeof kLetters - 1;
constexpr uint8_t kBackspace = 0x0E, kEnter = 0x1C, kLeftShift = 0x2A, kBreak = 0x80;

void tap(uint8_t code, std::vector<uint8_t>& out) {
  out.push_back(code);
  out.push_back(static_cast<uint8_t>(code | kBreak));
}

}  // namespace

void PadTyping::type(int letter, std::vector<uint8_t>& out) {
  uint8_t scan = 0;
  bool shift = false;
  if (!key_for_character(kLetters[letter], scan, shift)) return;
  if (shift) out.push_back(kLeftShift);
  tap(scan, out);
  if (shift) out.push_back(static_cast<uint8_t>(kLeftShift | kBreak));
  // On the last cell (cursor 15) the cursor stays put and advanced_ is false, so the next turn
  // sends no Backspace.
  advanced_ = cursor_ < kCells - 1;
  if (advanced_) ++cursor_;
}

bool PadTyping::takes(PadButton button) {
  return button == PadButton::kUp || button == PadButton::kDown || button == PadButton::kLeft ||
         button == PadButton::kRight || button == PadButton::kA || button == PadButton::kStart;
}

std::vector<uint8_t> PadTyping::press(PadButton button) {
  std::vector<uint8_t> out;
  switch (button) {
    case PadButton::kUp:
    case PadButton::kDown: {
      // Down adds kLetterCount - 1, which steps back one modulo 37: from 'A' (0), (0 + 36) % 37 =
      // 36, the space.
      const int step = button == PadButton::kUp ? 1 : kLetterCount - 1;
      if (letter_ >= 0 && advanced_) {
        tap(kBackspace, out);  // back onto the character being turned
        --cursor_;
      }
      // A first press here starts Up at 'A' (0) and Down at '9' (35).
      letter_ = letter_ < 0 ? (button == PadButton::kUp ? 0 : kLetterCount - 2) : (letter_ + step) % kLetterCount;
      type(letter_, out);
      break;
    }
    case PadButton::kRight:
      if (letter_ < 0) type(kLetterCount - 1, out);  // nothing turned here: a space
      letter_ = -1;
      break;
    case PadButton::kLeft:
      tap(kBackspace, out);
      if (cursor_ > 0) --cursor_;
      letter_ = -1;
      break;
    case PadButton::kA:
    case PadButton::kStart:
      tap(kEnter, out);
      reset();
      break;
    default:
      break;
  }
  return out;
}

void PadTyping::reset() {
  letter_ = -1;
  cursor_ = 0;
  advanced_ = false;
}

}  // namespace pc
