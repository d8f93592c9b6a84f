#include "game/main.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "game/hiscore.h"
#include "game/horde.h"
#include "game/level.h"
#include "game/title.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "input/keyb.h"
#include "input/pacing.h"
#include "music/frontend.h"
#include "music/loader.h"
#include "music/tracker.h"
#include "pc/crt.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

// "/d" takes any count, but six times it must still fit the counters.
constexpr long kMaxHorde = 1000000;

bool is(const char* arg, const char* option) { return strcasecmp(arg, option) == 0; }

// The number after "/d": like atoi, 0 for a word that is not a number, kept
// within a horde size the counters can hold.
int HordeSize(const char* text) {
  long n = std::strtol(text, nullptr, 10);
  if (n > kMaxHorde) n = kMaxHorde;
  if (n < -kMaxHorde) n = -kMaxHorde;
  return static_cast<int>(n);
}

// With no card configured in the environment the machine's Sound Blaster 16
// is used at its usual settings, unless the player asked for silence.
void DefaultSoundCard(int argc, char** argv) {
  if (std::getenv("BLASTER") || std::getenv("ULTRASND")) return;
  for (int i = 1; i < argc; ++i)
    if (is(argv[i], "/nosound")) return;
  setenv("BLASTER", "A220 I5 D1 H5", 0);
}

void DiscardKeys() {
  while (kbhit()) getch();
}

void BiosKeyboard() {
  if (raw_keyboard) setbiosisr();
  raw_keyboard = false;
}

// Shows an end picture straight on the screen until a key, then offers the
// level's kills to the high score table.
void EndPicture(const char* name) {
  fadeout();
  LoadPCX(name, pc::linear(pc::kVideoMemory), 0, 256, 64000);
  fadein();
  DiscardKeys();
  getch();
  if (pelkopolku == 0) {
    fadeout();
    ManageHighScores(morvek_kuolo);
  }
}

void Defeat() {
  BiosKeyboard();
  DiscardKeys();
  getch();  // the level's last frame stays until a key
  EndPicture("defeat.pcx");
}

void Victory() {
  BiosKeyboard();
  EndPicture("victory.pcx");
}

// Frame pacing by the timer: at least one tick per frame, none saved up.
void WaitTick() {
  while (VLBPasses < 1) pc::idle();
  VLBPasses = 0;
}

void Shutdown() {
  fadeout();
  Stop();
  Deinit_Card();
  DeinitVGA();
  BiosKeyboard();
  if (timer_installed) DoneTimerHandler();
  timer_installed = false;
  std::printf("The field falls silent. The horde will be back.\n");
  std::printf("Thanks for playing MORVEK.\n\n");
}

}  // namespace

Options ReadOptions(int argc, char** argv) {
  Options o{10, 1};
  Gore_Flag = 1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (is(arg, "/8b")) {
      if (Sound_CFG.card_type == CARD_SB16) Sound_CFG.card_type = CARD_SB;
    } else if (is(arg, "/nosound")) {
      Sound_CFG.card_type = CARD_NONE;
    } else if (is(arg, "/aaargh")) {
      Gore_Flag = 0;
    } else if (is(arg, "/timer")) {
      o.retrace = 0;
    } else if (is(arg, "/d")) {
      pelkopolku = 1;
      // The argument after it is the horde size, and is still examined as
      // an option in its own turn.
      o.N = i + 1 < argc ? HordeSize(argv[i + 1]) : 10;
    }
  }
  return o;
}

void PlayLevel(int N, int retrace) {
  InitLevel(N);
  crt_srand(static_cast<unsigned>(crt_clock()));
  player.dir = 0;
  bool end = false;
  while (!end) {
    if (kbdtable[KEY_ESC]) end = true;
    LevelFrame();
    if (retrace)
      VTWait();
    else
      WaitTick();
    Update();
    if (player.health > 100) {
      Defeat();
      end = true;
    }
    if (morvek_total > 0 && morvek_kuolo >= morvek_total) {
      Victory();
      end = true;
    }
  }
  fadeout();
  DeinitVGA();
  BiosKeyboard();
}

int game_main(int argc, char** argv) {
  DefaultSoundCard(argc, argv);
  Detect_Card(&Sound_CFG);
  const Options options = ReadOptions(argc, argv);
  // A card that does not come up leaves the game silent rather than waiting
  // on it.
  if (Init_Card(26) != 0) Sound_CFG.card_type = CARD_NONE;
  Sound_CFG.music_channels = 18;  // voices 18..25 are the effects'
  std::printf("N%i V%i\n", Gore_Flag, options.retrace);
  std::printf("Loading music...\n");
  Load_IT("morvek.it");
  Play(0);

  int N = options.N;
  for (;;) {
    const int chosen = InitSystem(N);
    if (chosen <= 0) break;
    N = chosen;
    PlayLevel(N, options.retrace);
  }
  Shutdown();
  return 0;
}
