/*
 * Each request is logged at slot fx_count % kFxLog before counting, so the 65th overwrites slot 0,
 * then played.
 */
#include "game/sfx.h"

#include "music/frontend.h"

FxRecord fx_log[kFxLog];
uint32_t fx_count;

void StartFX(int sample, int volume, int rate, int pan) {
  fx_log[fx_count % kFxLog] = FxRecord{sample, volume, rate, pan};
  ++fx_count;
  Play_FX(sample, volume, rate, pan);
}
