#include "host/typing.h"

#include <utility>

#include "pc/keyboard.h"

namespace pc {

std::vector<uint8_t> typed_text_bytes(const char* utf8, TypingModifiers held) {
  constexpr uint8_t kLeftShift = 0x2A, kRightShift = 0x36, kAlt = 0x38, kBreak = 0x80, kGrey = 0xE0;
  std::vector<uint8_t> out;
  for (const char* p = utf8; *p; ++p) {
    uint8_t code;
    bool shift;
    // Bytes of characters beyond ASCII have the top bit set: no US key.
    if (static_cast<unsigned char>(*p) >= 0x80 || *p < ' ' || !key_for_character(*p, code, shift)) continue;
    const bool any_shift = held.left_shift || held.right_shift;
    // The modifiers to let go of before the key and take again after it, in
    // the machine's order of bytes: {prefix, code}.
    std::vector<std::pair<uint8_t, uint8_t>> lift;
    if (held.left_alt) lift.push_back({0, kAlt});
    if (held.right_alt) lift.push_back({kGrey, kAlt});
    if (!shift && held.left_shift) lift.push_back({0, kLeftShift});
    if (!shift && held.right_shift) lift.push_back({0, kRightShift});
    auto put = [&out](std::pair<uint8_t, uint8_t> key, bool down) {
      if (key.first) out.push_back(key.first);
      out.push_back(static_cast<uint8_t>(down ? key.second : key.second | kBreak));
    };
    for (const auto& key : lift) put(key, false);
    if (shift && !any_shift) out.push_back(kLeftShift);
    out.push_back(code);
    out.push_back(static_cast<uint8_t>(code | kBreak));
    if (shift && !any_shift) out.push_back(kLeftShift | kBreak);
    for (auto it = lift.rbegin(); it != lift.rend(); ++it) put(*it, true);
  }
  return out;
}

}  // namespace pc
