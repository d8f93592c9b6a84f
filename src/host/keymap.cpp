/*
 * Holds one table of every action, in KeyAction's order, giving its name in the settings file, the
 * scan code a game action sends, and its default keys both as names and as SDL codes. The free
 * functions index that table by the action's number. KeyMap starts from the table's SDL codes and
 * keeps a map from key to action. bind rewrites that map one action at a time, and find and
 * keys_of only read it.
 */
#include "host/keymap.h"

#include <sstream>

namespace pc {
namespace {

// One row per action. The window's actions have prefix and code 0.
struct ActionInfo {
  const char* name;
  uint8_t prefix, code;  // the game's actions: their key's scan code
  const char* keys;      // bound by default
  // The same keys as SDL's codes (what SDL_GetScancodeFromName gives for
  // `keys`): the defaults are set without asking SDL, so that a run without
  // a window never loads it (cmake/sdl_on_demand.cmake).
  SDL_Scancode codes[2];
};
// Indexed by static_cast<int>(KeyAction), so the rows must follow the enum's order. A row with one
// key leaves codes[1] value-initialised to 0, which is SDL_SCANCODE_UNKNOWN and is skipped by
// KeyMap().
constexpr ActionInfo kActions[] = {
    {"walk", 0xE0, 0x48, "Up", {SDL_SCANCODE_UP}},
    {"back", 0xE0, 0x50, "Down", {SDL_SCANCODE_DOWN}},
    {"turn_left", 0xE0, 0x4B, "Left", {SDL_SCANCODE_LEFT}},
    {"turn_right", 0xE0, 0x4D, "Right", {SDL_SCANCODE_RIGHT}},
    {"swing", 0, 0x1C, "Return", {SDL_SCANCODE_RETURN}},
    {"run", 0, 0x1D, "Left Ctrl", {SDL_SCANCODE_LCTRL}},
    {"escape", 0, 0x01, "Escape", {SDL_SCANCODE_ESCAPE}},
    {"pause", 0, 0, "Pause, P", {SDL_SCANCODE_PAUSE, SDL_SCANCODE_P}},
    {"fullscreen", 0, 0, "F11", {SDL_SCANCODE_F11}},
    {"screenshot", 0, 0, "F12", {SDL_SCANCODE_F12}},
    {"volume_down", 0, 0, "F9", {SDL_SCANCODE_F9}},
    {"volume_up", 0, 0, "F10", {SDL_SCANCODE_F10}},
    {"pacing", 0, 0, "F8", {SDL_SCANCODE_F8}},
};
// A row added or dropped fails the build here; two rows swapped do not.
static_assert(sizeof kActions / sizeof kActions[0] == static_cast<size_t>(KeyAction::kCount));

// Strips spaces and tabs at both ends: "  Left Ctrl " gives "Left Ctrl", and an all-blank string
// gives "".
std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

const char* action_name(KeyAction action) { return kActions[static_cast<int>(action)].name; }

// A linear search; names are compared exactly, case included.
bool action_from_name(const std::string& name, KeyAction& action) {
  for (int i = 0; i < static_cast<int>(KeyAction::kCount); ++i) {
    if (name != kActions[i].name) continue;
    action = static_cast<KeyAction>(i);
    return true;
  }
  return false;
}

// Holds because the game's actions come first in the enum, up to kEscape.
bool is_game_action(KeyAction action) { return static_cast<int>(action) < kGameActions; }

void action_scan_code(KeyAction action, uint8_t& prefix, uint8_t& code) {
  prefix = kActions[static_cast<int>(action)].prefix;
  code = kActions[static_cast<int>(action)].code;
}

KeyMap::KeyMap() {
  for (int i = 0; i < static_cast<int>(KeyAction::kCount); ++i)
    for (SDL_Scancode key : kActions[i].codes)
      if (key != SDL_SCANCODE_UNKNOWN) keys_[key] = static_cast<KeyAction>(i);
}

const char* default_keys(KeyAction action) { return kActions[static_cast<int>(action)].keys; }

// Every name is looked up before keys_ is touched, so a bad name leaves the map as it was. An
// empty `keys` gives no piece to getline, so `found` stays empty and is refused.
bool KeyMap::bind(KeyAction action, const std::string& keys, std::string& error) {
  std::vector<SDL_Scancode> found;
  std::stringstream list(keys);
  for (std::string name; std::getline(list, name, ',');) {
    name = trimmed(name);
    // SDL's own lookup matches names regardless of case.
    const SDL_Scancode key = SDL_GetScancodeFromName(name.c_str());
    if (key == SDL_SCANCODE_UNKNOWN) {
      error = "no key is called '" + name + "' (keys are named as in \"Left Ctrl, Keypad 8, P\")";
      return false;
    }
    found.push_back(key);
  }
  if (found.empty()) {
    error = "no key given for " + std::string(action_name(action));
    return false;
  }
  // Erasing while iterating: erase returns the next element, so the iterator is only advanced when
  // nothing was erased.
  for (auto it = keys_.begin(); it != keys_.end();) it = it->second == action ? keys_.erase(it) : std::next(it);
  // A key bound to another action is simply overwritten, which is how it leaves that action.
  for (SDL_Scancode key : found) keys_[key] = action;
  return true;
}

bool KeyMap::find(SDL_Scancode key, KeyAction& action) const {
  const auto it = keys_.find(key);
  if (it == keys_.end()) return false;
  action = it->second;
  return true;
}

// The names come in the map's order, by SDL scan code, not in the order bind was given them.
std::string KeyMap::keys_of(KeyAction action) const {
  std::string out;
  for (const auto& [key, bound] : keys_) {
    if (bound != action) continue;
    if (!out.empty()) out += ", ";
    out += SDL_GetScancodeName(key);
  }
  return out;
}

}  // namespace pc
