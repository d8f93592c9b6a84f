// Every sound effect the game starts goes through StartFX: it hands the
// request to the sound engine and keeps the latest ones in a small ring, so
// that tests and state dumps can see which effects a frame asked for.
#pragma once

#include <cstdint>

struct FxRecord {
  int32_t sample, volume, rate, pan;
};

constexpr int kFxLog = 64;
extern FxRecord fx_log[kFxLog];
extern uint32_t fx_count;  // effects started since start-up; the ring index is fx_count % kFxLog

void StartFX(int sample, int volume, int rate, int pan);
