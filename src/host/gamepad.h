// A game controller acting on the keyboard: the d-pad or the left stick turn
// and walk (the arrow keys), A swings the axe (Enter), B or the right
// trigger runs (Ctrl), Start starts (Enter), Back leaves (Esc). The buttons
// can be given other keys of these (bind: the player's settings). The pads and
// each other share the keys: a key is made when the first of its sources
// goes down and broken when the last one comes up, so two sources pressing
// the same key never release it under each other (the window host does the
// same between the pads and the keyboard).
//
// No SDL in here: the window host turns controller events into the calls
// below, and tests drive them directly.
#pragma once

#include <cstdint>

namespace pc {

enum class PadButton { kA, kB, kStart, kBack, kUp, kDown, kLeft, kRight, kCount };
enum class PadAxis { kLeftX, kLeftY, kRightTrigger, kCount };

class Gamepads {
 public:
  // Where the keys go: a make or break code with its 0xE0 prefix (0: none).
  struct Sink {
    virtual ~Sink() = default;
    virtual void key(uint8_t prefix, uint8_t code) = 0;
  };
  explicit Gamepads(Sink& sink) : sink_(sink) {}

  // `pad` numbers the controllers plugged in (0..kMaxPads-1).
  void button(int pad, PadButton button, bool down);
  // Axis value as SDL gives it: -32768..32767 (triggers 0..32767).
  void axis(int pad, PadAxis axis, int value);
  // The controller was unplugged: everything it held comes up.
  void removed(int pad);

  // The keys a pad can press (the game's actions, host/keymap.h's order).
  enum Key { kUpKey, kDownKey, kLeftKey, kRightKey, kEnter, kCtrl, kEsc, kKeyCount };
  // `button` presses `key` from now on (on every pad). Call it while no
  // button is held.
  void bind(PadButton button, Key key);

  static constexpr int kMaxPads = 4;
  // A stick counts as pushed past this, and released below the smaller
  // value, so that a stick resting near the line does not flicker.
  static constexpr int kPushed = 16000;
  static constexpr int kReleased = 12000;

 private:
  Key button_key_[static_cast<int>(PadButton::kCount)] = {kEnter, kCtrl, kEnter, kEsc,
                                                           kUpKey, kDownKey, kLeftKey, kRightKey};
  // What holds each key on each pad: one bit a source (button or axis side).
  uint32_t held_[kMaxPads][kKeyCount] = {};
  int pad_count_[kKeyCount] = {};  // pads holding each key

  Sink& sink_;
  void set(int pad, Key key, uint32_t source, bool down);
};

}  // namespace pc
