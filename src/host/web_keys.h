// What the page's keys and gamepads mean to the machine. The browser names
// a key by its place on the keyboard (KeyboardEvent.code: "KeyA",
// "ArrowLeft", "Numpad8"); each place sends the set 1 scan code of the same
// place on the machine's keyboard, taken from the script's key table
// (host/script.h), so the page, the window and a script agree on every code.
// A few keys are the page's own, as in the window: P and Pause pause, F9 and
// F10 change the volume (F11 and F12, full screen and the screenshot, the
// page handles itself, inside the key's own event as browsers require).
//
// Gamepads come in the browser's standard mapping (buttons by number).
//
// No browser in here: the web host hands the names over, the tests call
// these directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/gamepad.h"

namespace pc::web {

enum class PageAction { kNone, kPause, kVolumeDown, kVolumeUp };

struct PageKey {
  std::vector<uint8_t> press;  // the make bytes (0xE0 prefix first for grey keys); empty for a page action
  PageAction action = PageAction::kNone;
  bool types = false;  // the key types a character (a letter, a digit, Space, punctuation)
};

// What the key at `code` does; false for a key the machine's keyboard does
// not have.
bool page_key(const std::string& code, PageKey& key);

// The controller button of the standard mapping's button `index`; false for
// one the game has no use for.
bool pad_button(int index, PadButton& button);

// A standard axis value (-1..1; a trigger 0..1) as the game controller code
// counts it (-32768..32767).
int pad_axis_value(double value);

}  // namespace pc::web
