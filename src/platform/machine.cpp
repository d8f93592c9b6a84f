#include "platform/machine.h"

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/timer.h"

void pc::power_on() {
  reset();
  display_power_on();
  keyboard_power_on();
  timer_power_on();
  // Sound cards attach here as they are fitted.
}
