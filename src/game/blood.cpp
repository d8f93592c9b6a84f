#include "game/blood.h"

#include <cmath>

#include "game/sfx.h"
#include "game/world.h"
#include "graphics/draw.h"
#include "graphics/graphics.h"

float blood_x[kDrops], blood_y[kDrops], blood_xs[kDrops], blood_ys[kDrops];
int32_t blood_count;
float chunk_x[kChunks], chunk_y[kChunks], chunk_xs[kChunks], chunk_ys[kChunks];
int32_t chunk_frame[kChunks], chunk_type[kChunks];
int32_t chunk_count;

namespace {

constexpr int kDropColour = 66;
constexpr int kChunkSlot = 9;  // "chunks.frm" in the frame store
constexpr int kSlotBytes = 51200;
constexpr int kFrameBytes = 1600;

// Small random wobble added to a launch speed: -0.25 .. +0.24.
double Jitter() { return random_below(50) / 100.0 - 0.25; }

bool Resting(float xs, float ys) { return xs > -0.5f && xs < 0.5f && ys > -0.5f && ys < 0.5f; }

int32_t Advance(int32_t index, int size) { return index + 1 >= size ? 0 : index + 1; }

const uint8_t* ChunkPicture(int c) {
  return Sprites + kChunkSlot * kSlotBytes + (8 * (chunk_type[c] - 1) + chunk_frame[c]) * kFrameBytes;
}

void MoveDrops() {
  const double slow = Gore_Flag == 0 ? 0.9 : 0.84;
  for (int k = 0; k < kDrops; ++k) {
    // Most of the ring is drops that are gone: their place (kRetired, beyond
    // the world's right edge) is off the screen wherever the window is, so
    // the test below would only retire them again.
    if (blood_x[k] == kRetired) continue;
    const int sx = static_cast<int>(blood_x[k] - rx);
    const int sy = static_cast<int>(blood_y[k] - ry);
    if (!(sx > 0 && sx < 320 && sy > 0 && sy < 200)) {
      blood_x[k] = kRetired;  // off the screen: gone without a trace
      continue;
    }
    Virtual[sy * 320 + sx] = kDropColour;
    blood_x[k] += blood_xs[k];
    blood_y[k] += blood_ys[k];
    blood_xs[k] *= slow;
    blood_ys[k] *= slow;
    if (Resting(blood_xs[k], blood_ys[k])) {
      // It lands where it was drawn this frame, before the move.
      const int at = (sy + ry) * 640 + (sx + rx);
      Background[at] = Gore_Flag == 0 ? Blood[at] : kDropColour;
      blood_x[k] = kRetired;
    }
  }
}

void MoveChunks() {
  for (int c = 0; c < kChunks; ++c) {
    if (chunk_type[c] == 0) continue;
    if (++chunk_frame[c] > 7) chunk_frame[c] = 0;
    Blit(ChunkPicture(c), static_cast<int>(chunk_x[c] - rx - 20), static_cast<int>(chunk_y[c] - ry - 20));

    // A flying chunk leaves a trail of one drop per frame.
    blood_count = Advance(blood_count, kDrops);
    blood_x[blood_count] = chunk_x[c];
    blood_y[blood_count] = chunk_y[c];
    blood_xs[blood_count] = chunk_xs[c] + Jitter();
    blood_ys[blood_count] = chunk_ys[c] + Jitter();

    chunk_x[c] += chunk_xs[c];
    chunk_y[c] += chunk_ys[c];
    chunk_xs[c] *= 0.97;
    chunk_ys[c] *= 0.97;
    if (chunk_x[c] > 630) chunk_xs[c] = -chunk_xs[c];
    if (chunk_y[c] > 390) chunk_ys[c] = -chunk_ys[c];
    if (chunk_x[c] < 10) chunk_xs[c] = -chunk_xs[c];
    if (chunk_y[c] < 10) chunk_ys[c] = -chunk_ys[c];

    if (Resting(chunk_xs[c], chunk_ys[c])) {
      StartFX(11, 255, 29000 + random_below(4000), 128);  // the squelch
      BlitBG(ChunkPicture(c), static_cast<int>(chunk_x[c] - 20), static_cast<int>(chunk_y[c] - 20));
      chunk_type[c] = 0;
    }
  }
}

}  // namespace

void Spray(int x, int y, int angle, int amount) {
  if (amount <= 0) return;
  const double r = ((angle + 220) % 360) * 6.283 / 360;
  const double c = std::cos(r), s = std::sin(r);
  const int drops = Gore_Flag == 0 ? 4 * amount : amount;
  for (int n = 0; n < drops; ++n) {
    blood_x[blood_count] = static_cast<float>(x);
    blood_y[blood_count] = static_cast<float>(y);
    if (Gore_Flag != 0) {
      blood_xs[blood_count] = (20 + random_below(90)) * c / 20;
      blood_ys[blood_count] = (20 + random_below(90)) * s / 20;
      blood_xs[blood_count] += Jitter();
      blood_ys[blood_count] += Jitter();
    } else {
      blood_xs[blood_count] = (50 + random_below(150)) * c / 40;
      blood_ys[blood_count] = (50 + random_below(150)) * s / 40;
      blood_xs[blood_count] += random_below(100) / 50.0 - 1.0;
      blood_ys[blood_count] += random_below(100) / 50.0 - 1.0;
    }
    blood_count = Advance(blood_count, kDrops);
  }
}

void LaunchChunk(float x, float y, int type, double degrees) {
  const double l = degrees * 6.283 / 360;
  const int c = chunk_count;
  chunk_x[c] = x;
  chunk_y[c] = y;
  chunk_type[c] = type;
  chunk_frame[c] = 0;
  chunk_xs[c] = (20 + random_below(90)) * std::cos(l) / 20;
  chunk_ys[c] = (20 + random_below(90)) * std::sin(l) / 20;
  chunk_xs[c] += Jitter();
  chunk_ys[c] += Jitter();
  chunk_count = Advance(chunk_count, kChunks);
}

void do_blood() {
  MoveDrops();
  MoveChunks();
}
