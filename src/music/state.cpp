// The module player's state record and the final volume of a channel.
#include "music/state.h"

#include <algorithm>

#include "music/loader.h"

PlayerState Player_State;

// The tremolo offset can push the note volume past either end, so the sum is clamped to 0..64.
int Track_Vol(int channel) {
  const Channel& ch = Player_State.chan[channel & (PLAYER_CHANNELS - 1)];
  return std::clamp(ch.volume + ch.trem_delta, 0, 64);
}

int Get_Volume(int channel) {
  const Channel& ch = Player_State.chan[channel & (PLAYER_CHANNELS - 1)];
  if (ch.sample < 0 || ch.sample > MAX_SAMPLES) return 0;
  const uint32_t envelope = ch.env_volume < 0 ? 0 : static_cast<uint32_t>(ch.env_volume >> 8);
  const uint32_t fade = ch.fade < 0 ? 0 : static_cast<uint32_t>(ch.fade);
  const uint32_t random_factor = ch.random_volume < 0 ? 0 : static_cast<uint32_t>(ch.random_volume);
  // With sample global volume 64 and every other factor full, 64*64*64*64 >> 18 = 64, then
  // *512*128 >> 14 = 256, then *64 >> 6 = 256. Negative inputs above count as 0 so the unsigned
  // products stay non-negative.
  uint32_t v = sample_header[ch.sample].global_vol * static_cast<uint32_t>(Track_Vol(channel));
  v *= static_cast<uint16_t>(Player_State.trk[ch.owner & (PLAYER_TRACKS - 1)].track_volume);
  v *= envelope;
  v >>= 18;
  v *= fade;
  v *= static_cast<uint16_t>(Player_State.global_volume);
  v >>= 14;
  v *= random_factor;
  v >>= 6;
  return v > 511 ? 511 : static_cast<int>(v);
}
