// Which key of the player's keyboard does what: a key bound to one of the
// game's actions sends the scan code of the key that does it on a PC
// keyboard (the grey arrows, Enter, Ctrl, Esc), so the game, and a recorded
// session, only ever see those; a key bound to one of the window's actions
// (pause, full screen, screenshot, volume, the pacing figures) never reaches
// the machine. A key
// named in no binding keeps doing what it does on a PC keyboard.
//
// Keys are named as SDL names them ("Left", "Return", "Left Ctrl", "P",
// "Keypad 8"); the names are matched without regard to case.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pc {

enum class KeyAction {
  // The game's: the order of Gamepads::Key.
  kWalk, kBack, kTurnLeft, kTurnRight, kSwing, kRun, kEscape,
  // The window's.
  kPause, kFullscreen, kScreenshot, kVolumeDown, kVolumeUp, kPacing,
  kCount
};
constexpr int kGameActions = static_cast<int>(KeyAction::kEscape) + 1;

// The name of an action in the settings file ("turn_left"), and back
// (false for a name that is none).
const char* action_name(KeyAction action);
bool action_from_name(const std::string& name, KeyAction& action);
bool is_game_action(KeyAction action);
// The scan code (and 0xE0 prefix, or 0) a game action's key sends.
void action_scan_code(KeyAction action, uint8_t& prefix, uint8_t& code);
// The keys an action is bound to by default, by name ("Pause, P").
const char* default_keys(KeyAction action);

class KeyMap {
 public:
  // The window's actions on their usual keys: Pause and P, F11, F12, F9 and
  // F10, F8; the game's actions on their own keys.
  KeyMap();
  // The keys of `action` become those listed in `keys` (comma separated);
  // they leave any action they had. False with `error` set, and nothing
  // changed, for an unknown key name or an empty list.
  bool bind(KeyAction action, const std::string& keys, std::string& error);
  // The action of the key at this place, or false when it is bound to none.
  bool find(SDL_Scancode key, KeyAction& action) const;
  // The keys bound to `action`, by name, comma separated.
  std::string keys_of(KeyAction action) const;

 private:
  std::map<SDL_Scancode, KeyAction> keys_;
};

}  // namespace pc
