/*
 * Turns the browser's names for keys and gamepad inputs into what the machine and the host act on.
 * page_key maps a KeyboardEvent.code to a name in the script's key table, either by prefix rules
 * in script_name or from kPlaces. key_by_name then gives the make bytes. The function also marks
 * the page's own keys and whether the key types a character. pad_button and pad_axis_value map the
 * standard gamepad layout and its axis range.
 */
#include "host/web_keys.h"

#include <cmath>
#include <cstring>

#include "host/script.h"

namespace pc::web {
namespace {

// The script's name of the key at a place the browser names whole.
struct Place {
  const char* code;
  const char* name;
};
// The places whose code no prefix rule covers. IntlBackslash has no word name in the key table, so
// it is named by its number.
constexpr Place kPlaces[] = {
    {"Escape", "esc"},         {"Enter", "enter"},         {"Space", "space"},
    {"Tab", "tab"},            {"Backspace", "backspace"}, {"Minus", "minus"},
    {"Equal", "equals"},       {"BracketLeft", "lbracket"}, {"BracketRight", "rbracket"},
    {"Semicolon", "semicolon"}, {"Quote", "quote"},        {"Backquote", "backquote"},
    {"Backslash", "backslash"}, {"IntlBackslash", "0x56"}, {"Comma", "comma"},
    {"Period", "period"},      {"Slash", "slash"},         {"ControlLeft", "ctrl"},
    {"ShiftLeft", "shift"},    {"ShiftRight", "rshift"},   {"AltLeft", "alt"},
    {"CapsLock", "capslock"},  {"NumLock", "numlock"},     {"ScrollLock", "scrolllock"},
    {"NumpadMultiply", "kpstar"}, {"NumpadSubtract", "kpminus"}, {"NumpadAdd", "kpplus"},
    {"NumpadDecimal", "kpperiod"}, {"ArrowUp", "up"},      {"ArrowDown", "down"},
    {"ArrowLeft", "left"},     {"ArrowRight", "right"},    {"Home", "home"},
    {"End", "end"},            {"PageUp", "pgup"},         {"PageDown", "pgdn"},
    {"Insert", "insert"},      {"Delete", "delete"},       {"ControlRight", "rctrl"},
    {"AltRight", "ralt"},      {"NumpadEnter", "kpenter"}, {"NumpadDivide", "kpslash"},
};

// The place's name in the script's key table ("KeyQ" -> "q", "Numpad7" ->
// "kp7", "F3" -> "f3"); empty when it has none.
std::string script_name(const std::string& code) {
  // The rest of `code` after `head`, or empty when `code` does not start with `head`.
  auto tail = [&](const char* head) -> std::string {
    const size_t n = std::strlen(head);
    return code.compare(0, n, head) == 0 ? code.substr(n) : std::string();
  };
  if (std::string t = tail("Key"); t.size() == 1 && t[0] >= 'A' && t[0] <= 'Z') return std::string(1, t[0] - 'A' + 'a');
  if (std::string t = tail("Digit"); t.size() == 1 && t[0] >= '0' && t[0] <= '9') return t;
  if (std::string t = tail("Numpad"); t.size() == 1 && t[0] >= '0' && t[0] <= '9') return "kp" + t;
  // Only one or two digits after "F" count. "F3" gives "f3", "F11" gives empty, and a bare "F"
  // fails the empty test.
  if (std::string t = tail("F"); !t.empty() && t.size() <= 2 && t.find_first_not_of("0123456789") == std::string::npos) {
    const int n = std::stoi(t);
    return n >= 1 && n <= 10 ? "f" + t : std::string();  // F11 and F12 are the page's
  }
  for (const Place& p : kPlaces)
    if (code == p.code) return p.name;
  return "";
}

}  // namespace

bool page_key(const std::string& code, PageKey& key) {
  key = PageKey{};
  // Actions are set before the lookup, so F9 and F10 still get their "f9"/"f10" press bytes here,
  // until the step below clears them.
  if (code == "KeyP" || code == "Pause") key.action = PageAction::kPause;
  if (code == "F9") key.action = PageAction::kVolumeDown;
  if (code == "F10") key.action = PageAction::kVolumeUp;
  const std::string name = script_name(code);
  // A name the key table does not know leaves no press, so the key counts as absent unless it is
  // an action.
  if (!name.empty() && !key_by_name(name, key.press)) key.press.clear();
  if (key.press.empty() && key.action == PageAction::kNone) return false;
  // The main block's rows of characters and Space (prefix-free codes).
  if (key.press.size() == 1) {
    const uint8_t c = key.press[0];
    // Grey keys have two bytes (0xE0 first), so they never reach this test and never type.
    key.types = (c >= 0x02 && c <= 0x0D) || (c >= 0x10 && c <= 0x1B) || (c >= 0x1E && c <= 0x29) ||
                (c >= 0x2B && c <= 0x35) || c == 0x39 || c == 0x56;
  }
  // KeyP keeps its press, so P still reaches the machine as a letter while it pauses. Pause, F9
  // and F10 reach the machine as nothing.
  if (key.action != PageAction::kNone && !(key.action == PageAction::kPause && code == "KeyP")) key.press.clear();
  return true;
}

// Indices not listed return false and leave `button` as it was.
bool pad_button(int index, PadButton& button) {
  switch (index) {
    case 0: button = PadButton::kA; return true;
    case 1: button = PadButton::kB; return true;
    case 8: button = PadButton::kBack; return true;
    case 9: button = PadButton::kStart; return true;
    case 12: button = PadButton::kUp; return true;
    case 13: button = PadButton::kDown; return true;
    case 14: button = PadButton::kLeft; return true;
    case 15: button = PadButton::kRight; return true;
    default: return false;
  }
}

int pad_axis_value(double value) {
  // NaN is the only value not equal to itself.
  if (!(value == value)) return 0;  // NaN from a broken pad: at rest
  // For example, 1.0 gives 32767, 0.5 gives round(16383.5) = 16384, and -1.0 gives -32767.
  // Out-of-range values are clamped: -1.5 gives -49150.5, which becomes -32768.
  const double v = std::round(value * 32767.0);
  return static_cast<int>(v < -32768.0 ? -32768.0 : v > 32767.0 ? 32767.0 : v);
}

}  // namespace pc::web
