// The whole software PC, switched on: the bare machine of pc.h with the VGA,
// the keyboard and the system timer attached and the BIOS handlers in their
// vectors (8: time of day, 9: type-ahead buffer), in text mode 3.
#pragma once

namespace pc {

// Resets the machine (pc::reset) and brings every device to its power-on
// state. Safe to call again: tests start each case from a fresh PC.
void power_on();

}  // namespace pc
