#include "pc/machine.h"

#include "pc/display.h"
#include "pc/dma.h"
#include "pc/gf1.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/sb16.h"
#include "pc/timer.h"

void pc::power_on() {
  reset();
  display_power_on();
  keyboard_power_on();
  timer_power_on();
  // Sound cards attach here as they are fitted.
  dma::install();
  dma::reset();
  sb16::Config blaster;
  if (sb16::config_from_environment(&blaster)) {
    sb16::install(blaster);  // the card "BLASTER" describes
  } else {
    sb16::remove();
  }
  if (!gf1::install_from_environment()) gf1::remove();  // the UltraSound "ULTRASND" describes
}
