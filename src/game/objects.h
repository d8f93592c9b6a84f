// The drawing pass of the objects: each object's picture is chosen from its
// state, and in the same step its animation moves on: the man's swing with
// the blow, his dying sequence, the morveks' gait and dying sequences with
// the kill count.
#pragma once

#include <cstdint>

// Draws object `slot` (0 the man, 1..127 a creature) into the frame and
// advances its state.
void BlitObject(int slot);

// Start of frame f (0..31) of frame-store slot s (0..9).
const uint8_t* Frame(int s, int f);
