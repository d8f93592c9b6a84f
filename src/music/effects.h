// The effect pass of the module player's tick: every track's lettered effect
// and volume-column command for the current tick, with the effect numbers and
// the volume column's portamento speeds. Part of Tracker(); declared here only
// so that the tick and the pass can live in their own files.
#pragma once

#include <cstdint>

// Effect numbers (the format's letters A..Z are 1..26).
constexpr int FX_A = 1, FX_B = 2, FX_C = 3, FX_D = 4, FX_E = 5, FX_F = 6, FX_G = 7, FX_H = 8,
              FX_J = 10, FX_K = 11, FX_L = 12, FX_M = 13, FX_N = 14, FX_O = 15, FX_P = 16,
              FX_Q = 17, FX_R = 18, FX_S = 19, FX_T = 20, FX_V = 22, FX_W = 23, FX_X = 24;

// Speeds of the volume-column tone portamento for the values 194..202.
extern const uint8_t VolPorta[12];

// Runs the effect pass for all 32 tracks, in track order.
void Effect_Pass();

// The shared volume-slide rule: on tick 0 only the fine forms (xF adds x,
// Fy subtracts y), on the other ticks only the plain forms (x0 adds x, 0y
// subtracts y). Returns the new, unclamped value.
int Volume_Slide(int value, int param, int tick);
