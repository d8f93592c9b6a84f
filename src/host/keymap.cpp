#include "host/keymap.h"

#include <sstream>

namespace pc {
namespace {

struct ActionInfo {
  const char* name;
  uint8_t prefix, code;  // the game's actions: their key's scan code
  const char* keys;      // bound by default
};
constexpr ActionInfo kActions[] = {
    {"walk", 0xE0, 0x48, "Up"},
    {"back", 0xE0, 0x50, "Down"},
    {"turn_left", 0xE0, 0x4B, "Left"},
    {"turn_right", 0xE0, 0x4D, "Right"},
    {"swing", 0, 0x1C, "Return"},
    {"run", 0, 0x1D, "Left Ctrl"},
    {"escape", 0, 0x01, "Escape"},
    {"pause", 0, 0, "Pause, P"},
    {"fullscreen", 0, 0, "F11"},
    {"screenshot", 0, 0, "F12"},
    {"volume_down", 0, 0, "F9"},
    {"volume_up", 0, 0, "F10"},
    {"pacing", 0, 0, "F8"},
};
static_assert(sizeof kActions / sizeof kActions[0] == static_cast<size_t>(KeyAction::kCount));

std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

const char* action_name(KeyAction action) { return kActions[static_cast<int>(action)].name; }

bool action_from_name(const std::string& name, KeyAction& action) {
  for (int i = 0; i < static_cast<int>(KeyAction::kCount); ++i) {
    if (name != kActions[i].name) continue;
    action = static_cast<KeyAction>(i);
    return true;
  }
  return false;
}

bool is_game_action(KeyAction action) { return static_cast<int>(action) < kGameActions; }

void action_scan_code(KeyAction action, uint8_t& prefix, uint8_t& code) {
  prefix = kActions[static_cast<int>(action)].prefix;
  code = kActions[static_cast<int>(action)].code;
}

KeyMap::KeyMap() {
  std::string unused;
  for (int i = 0; i < static_cast<int>(KeyAction::kCount); ++i)
    bind(static_cast<KeyAction>(i), kActions[i].keys, unused);
}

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
  for (auto it = keys_.begin(); it != keys_.end();) it = it->second == action ? keys_.erase(it) : std::next(it);
  for (SDL_Scancode key : found) keys_[key] = action;
  return true;
}

bool KeyMap::find(SDL_Scancode key, KeyAction& action) const {
  const auto it = keys_.find(key);
  if (it == keys_.end()) return false;
  action = it->second;
  return true;
}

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
