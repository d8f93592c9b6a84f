// The binding of SDL's functions at their first call (cmake/sdl_on_demand.cmake
// makes the entry points): the library is loaded by the first call of any of
// them, which only the window host makes; a headless run never loads it.
#if defined(MORVEK_SDL_SONAME)

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "pc/host.h"

extern "C" {
extern const char* const morvek_sdl_names[];
extern const unsigned morvek_sdl_count;
extern void* morvek_sdl_slots[];
void* morvek_sdl_bind(unsigned index);
}

namespace {

[[noreturn]] void fail(const std::string& what) {
  pc::notice(what);
  std::exit(1);
}

void* library() {
  // Loaded once, on whichever thread calls first, and bound lazily as the
  // dynamic loader binds the libraries a program is linked with.
  static void* const handle = [] {
    void* h = dlopen(MORVEK_SDL_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (!h) {
      const char* why = dlerror();
      fail(std::string("the window needs the SDL 2 library: ") + (why ? why : MORVEK_SDL_SONAME));
    }
    return h;
  }();
  return handle;
}

}  // namespace

void* morvek_sdl_bind(unsigned index) {
  if (index >= morvek_sdl_count) fail("an SDL function out of the table was called");
  void* function = dlsym(library(), morvek_sdl_names[index]);
  if (!function) fail(std::string("the SDL 2 library has no ") + morvek_sdl_names[index]);
  __atomic_store_n(&morvek_sdl_slots[index], function, __ATOMIC_RELEASE);
  return function;
}

#endif
