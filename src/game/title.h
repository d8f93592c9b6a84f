// The title screen: graphics, timer and art set up for a level, the title
// picture, the horde-size slider, and the first view of the world.
#pragma once

constexpr int kSliderMin = 1;
constexpr int kSliderMax = 99;  // "OVERKILL MODE": the endless horde

// Sets up the screen, the timer, the art and the keyboard and runs the title
// screen from slider value N. Returns the chosen N (N unchanged after "/d"),
// or 0 when the player pressed Esc (or the screen could not be set up).
int InitSystem(int N);

// One pass of the slider's keys: Left lowers N, Right raises it, both
// together leave it; N stays within 1..99.
int SliderKeys(int N);
// Draws the slider's 99 cells for N into the off-screen frame.
void DrawSlider(int N);
// Runs the slider until Enter is held (tested before the first pass).
// Returns N, or 0 for Esc.
int RunSlider(int N);

// True while the game's own keyboard handler is in place.
extern bool raw_keyboard;
// True once the game's timer handler has been installed.
extern bool timer_installed;
