#include "harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/hiscore.h"
#include "graphics/font.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

// A directory of this process for the input files, made on first use.
const std::string& work_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/morvek_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}

// Writes the input as file `name` of the work directory; returns its path.
std::string input_file(const char* name, const uint8_t* data, size_t size) {
  std::string path = work_dir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

// The machine's clock, moved on by the fuzz target only.
using FuzzHost = pc::VirtualClock;
FuzzHost g_host;

// The sound cards a module is played through: the variable that selects
// each, as the game finds it.
struct Card {
  const char* blaster;
  const char* ultrasnd;
};
constexpr Card kCards[] = {{"A220 I5 D1 H5 T6", nullptr}, {nullptr, "240,1,1,5,5"}};

// Sets one variable for the time of a scope, or unsets it (nullptr).
class Variable {
 public:
  Variable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~Variable() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// The game's start-up of the sound on a fresh machine with `card` in it:
// detected from the environment, the driver started with the game's 26
// voices, 18 of them for the music.
void power_on_with(const Card& card) {
  Variable blaster("BLASTER", card.blaster), ultrasnd("ULTRASND", card.ultrasnd);
  Variable version("MORVEK_SB_VERSION", nullptr), memory("MORVEK_GUS_MEMORY", nullptr);
  pc::power_on();
  g_host.t = pc::now();
  pc::set_host(&g_host);
  Detect_Card(&Sound_CFG);
  if (Init_Card(26) != 0) std::abort();
  Sound_CFG.music_channels = 18;
}

}  // namespace

int fuzz::pcx(const uint8_t* data, size_t size) {
  const std::string path = input_file("picture.pcx", data, size);
  struct Use {
    unsigned first, last, count;
  };
  // The title, table and end pictures; the two palettes; the blood layer and
  // the world picture.
  static const Use uses[] = {{0, 256, 64000}, {32, 64, 64000}, {0, 32, 64000},
                             {176, 192, 256000}, {192, 256, 256000}};
  for (const Use& use : uses) {
    // Exactly as large as the count, so any byte beyond it is caught.
    std::vector<uint8_t> dest(use.count);
    LoadPCX(path.c_str(), dest.data(), use.first, use.last, use.count);
  }
  return 0;
}

int fuzz::frames(const uint8_t* data, size_t size) {
  const std::string path = input_file("frames.frm", data, size);
  std::vector<uint8_t> store(kSpritesSize);
  uint8_t* saved = Sprites;
  Sprites = store.data();
  SpriteStack = 0;
  while (LoadFrames(path.c_str()) == 1) {
  }
  Sprites = saved;
  SpriteStack = 0;
  return 0;
}

int fuzz::font(const uint8_t* data, size_t size) {
  const std::string path = input_file("text.frm", data, size);
  std::vector<uint8_t> screen(kVirtualSize);
  uint8_t* saved = Virtual;
  Virtual = screen.data();
  if (cloadfont(path.c_str()) == 1) {
    for (int code = 0; code < 256; ++code) coutchar(code);
    forcetext("@12The horde@00 comes\nagain 0123456789!?", 0, 0);
  }
  Virtual = saved;
  return 0;
}

int fuzz::module(const uint8_t* data, size_t size) {
  const std::string path = input_file("music.it", data, size);
  for (const Card& card : kCards) {
    power_on_with(card);
    if (Load_IT(path.c_str()) == 1) {
      Play(0);
      // Three seconds of the card's interrupts, each running the player.
      for (int step = 0; step < 300; ++step) {
        g_host.t += pc::kSecond / 100;
        pc::poll();
      }
    }
    Stop();
    Unload_IT();
    Deinit_Card();
  }
  pc::set_host(nullptr);
  return 0;
}

int fuzz::hiscore(const uint8_t* data, size_t size) {
  char old_dir[4096];
  if (!getcwd(old_dir, sizeof old_dir)) std::abort();
  input_file("morvek.hgh", data, size);
  if (chdir(work_dir().c_str()) != 0) std::abort();
  std::remove("morvek.tmp");
  if (TempHighScore() == 1) {
    // A table that was read is stored again, and reads back the same.
    HighScoreEntry read[10];
    std::memcpy(read, ::hiscore, sizeof read);
    if (CryptHighScore() != 1) std::abort();
    if (TempHighScore() != 1 || std::memcmp(read, ::hiscore, sizeof read) != 0) std::abort();
  }
  std::remove("morvek.new");
  std::remove("morvek.lck");
  if (chdir(old_dir) != 0) std::abort();
  return 0;
}
