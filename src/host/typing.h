// Typing on the machine's US keyboard what the player's own layout typed:
// each character goes to the machine as the US key that types it, so a
// name comes out as the player typed it whatever their keyboard. The window
// host types the window system's text this way, the web host the page's.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// The modifiers the machine holds down as far as typing goes.
struct TypingModifiers {
  bool left_shift = false, right_shift = false, left_alt = false, right_alt = false;
};
// The keyboard bytes (set 1) that type `utf8` on the machine's US keyboard:
// for each character the US key that types it, made and broken, with Shift
// made or broken around it as the character needs and Alt (AltGr on many
// layouts) let go around it, all put back as they were. Characters no US key
// types (beyond ASCII, control characters) are left out.
std::vector<uint8_t> typed_text_bytes(const char* utf8, TypingModifiers held);

}  // namespace pc
