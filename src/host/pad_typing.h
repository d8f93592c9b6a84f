// A game controller typing a name while the game reads typed characters:
// the d-pad's up and down turn the character at the cursor through A..Z,
// 0..9 and a space, right moves on to the next place, left takes the last
// character back, A (or Start) ends the name with Enter. The controller
// sends what a keyboard would: the character's key (with Shift for a
// capital), Backspace to take back the character it turns.
//
// The game's name field keeps its cursor on its last cell, where a
// character typed replaces the one there: the last of kCells is turned in
// place.
#pragma once

#include <cstdint>
#include <vector>

#include "host/gamepad.h"

namespace pc {

class PadTyping {
 public:
  static constexpr int kCells = 16;  // the high score name's field

  // Whether `button` is one of the typing ones (the d-pad, A, Start): those
  // send nothing else while a name is typed.
  static bool takes(PadButton button);
  // The keyboard bytes (set 1) for `button` pressed (none for moving on
  // past a turned letter, nor for the buttons not taken).
  std::vector<uint8_t> press(PadButton button);
  // The game stopped reading text: the next name starts at its first place.
  void reset();

 private:
  void type(int letter, std::vector<uint8_t>& out);
  int letter_ = -1;        // the character being turned (in the letters), -1: none yet here
  int cursor_ = 0;         // the field's cursor, as the keys sent have moved it
  bool advanced_ = false;  // typing the character being turned moved the cursor on
};

}  // namespace pc
