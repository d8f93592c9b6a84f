// Blood drops and body chunks: the jets thrown by wounds and bites, their
// flight over the ground, and the stains they leave in the ground picture.
#pragma once

#include <cstdint>

constexpr int kDrops = 2048;
constexpr int kChunks = 128;
constexpr float kRetired = 1000.0f;  // blood_x of a drop that is gone

// The drop ring: blood_count is the entry written next.
extern float blood_x[kDrops], blood_y[kDrops], blood_xs[kDrops], blood_ys[kDrops];
extern int32_t blood_count;

// The chunk ring: chunk_count is the entry written next; chunk_type 0 is free,
// 1..4 the picture set, chunk_frame the tumble picture 0..7.
extern float chunk_x[kChunks], chunk_y[kChunks], chunk_xs[kChunks], chunk_ys[kChunks];
extern int32_t chunk_frame[kChunks], chunk_type[kChunks];
extern int32_t chunk_count;

// Throws `amount` drops (four times as many in the extra-gore mode) from the
// world point (x, y) in the direction (angle + 220) mod 360 degrees.
// The plain form works each drop out as the game first did; the other gives
// the same drops and draws the same random numbers.
void Spray(int x, int y, int angle, int amount);
void SprayPlain(int x, int y, int angle, int amount);
// Once per frame: moves and draws every drop and chunk, and paints the ones
// that come to rest into the ground.
void do_blood();
// The drops' part of do_blood: draws each drop on the screen, moves it on,
// slows it down and stains the ground where one comes to rest. The plain form
// takes a drop at a time and is the reference the other is held to.
void MoveDrops();
void MoveDropsPlain();
// Puts a chunk of picture set `type` (1..4) into the ring at (x, y), flying
// along `degrees` at 1 to 5.45 pixels per frame.
void LaunchChunk(float x, float y, int type, double degrees);
