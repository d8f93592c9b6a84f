// Events for the window host as SDL would deliver them, and what reached the
// machine's keyboard: for tests of the window host under SDL's off-screen or
// dummy video driver.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "host/sdl.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace sdl_events {

inline void key(SDL_Scancode sc, bool down, Uint16 mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  SDL_PushEvent(&e);
}

inline void window_event(SDL_WindowEventID id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = id;
  SDL_PushEvent(&e);
}

// Keys reach the machine at the start of the next retrace.
inline void deliver(pc::SdlHost& host) {
  host.pump_events();
  const uint64_t retrace = pc::display_retraces();
  while (pc::display_retraces() <= retrace || pc::keyboard_busy()) pc::idle();
}

// What the BIOS keyboard holds, read with getch: characters as they are, the
// up arrow as "<up>".
inline std::string typed() {
  std::string t;
  while (kbhit()) {
    int c = getch();
    if (c == 0) c = 0x100 | getch();  // a key without a character: its scan code
    t += c == 0x148 ? std::string("<up>") : std::string(1, static_cast<char>(c));
  }
  return t;
}

}  // namespace sdl_events
