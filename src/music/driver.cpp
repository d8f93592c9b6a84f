// The choice of card driver by card type.
#include "music/driver.h"

const CardDriver* Card_Driver() {
  switch (Sound_CFG.card_type) {
    case CARD_GUS: return &Gravis_Driver;
    case CARD_SB:
    case CARD_SB16: return &Blaster_Driver;
    default: return nullptr;
  }
}
