// The card drivers of the music engine behind one table of operations. Each
// driver fills a table with its own functions (blaster.cpp, gravis.cpp);
// Card_Driver() picks the table of the card Sound_CFG.card_type names, at
// every call, so a change of card_type (Init_Card drops a card that did not
// come up) takes effect at once. The front end, the loader, the player and
// the tempo setter reach the card only through it.
#pragma once

#include <cstdint>

#include "sound/card.h"

struct CardDriver {
  int32_t (*memsize)();            // bytes of sample memory on the card
  int (*init)(SoundConfig* cfg);   // 0 success, else the driver's error
  void (*deinit)();
  void (*download)();              // takes the loaded samples out of Wave_RAM
  void (*play)(void (*tick)());    // starts the output, which then runs `tick` at every tick
  void (*stop)();
  void (*bpm)(int bpm);            // tick rate from the tempo
  void (*player)();                // the tick operation: channels over to voices
  void (*fx)(int sample, int volume, int rate, int pan);  // a sample on the next effect voice
  int (*channels)(int n);          // restarts with n voices; null: nothing to restart
};

// The drivers' tables, each defined by its driver. They are declared here
// rather than in the drivers' headers so that the choice needs nothing of the
// drivers, which themselves use the loader, the pitch code and the player
// state that call through it.
extern const CardDriver Blaster_Driver;  // CARD_SB, CARD_SB16 (blaster.h)
extern const CardDriver Gravis_Driver;   // CARD_GUS (gravis.h)

// The table of the current card type, or null when it has no driver.
const CardDriver* Card_Driver();
