// The Sound Blaster music driver: starts and stops the card's output, sets
// the tick length from the tempo, and at every tick carries each music
// channel over to the mixer voice of the same number. Samples stay where the
// loader put them in Wave_RAM; the output is mono, so panning is not used.
#include "music/blaster.h"

#include <algorithm>

#include "music/driver.h"
#include "music/loader.h"
#include "music/period.h"
#include "music/state.h"
#include "sound/card.h"
#include "sound/smix.h"

int32_t Blaster_FX_Channel = 0;

const CardDriver Blaster_Driver = {
    .memsize = Blaster_Memsize,
    .init = Blaster_Init,
    .deinit = Blaster_Deinit,
    .download = Blaster_Download,
    .play = Blaster_Play,
    .stop = Blaster_Stop,
    .bpm = Blaster_BPM,
    .player = Blaster_Player,
    .fx = Blaster_FX,
    .channels = nullptr,  // the mixer's voices need no restart
};

namespace {

// The step of a voice for a rate of f Hz: the rate in 1/4096 of the output
// rate, rounded to nearest (an exact half rounds down). mix_rate is taken as
// the output rate even when the card plays a little off it (8-bit high-speed).
// Rates are formed in 64 bits: a rate slid far up must not wrap round.
uint32_t step_for(int32_t f) {
  const int64_t mix = Sound_CFG.mix_rate;
  if (mix <= 0 || f <= 0) return 0;
  int64_t s = (static_cast<int64_t>(f) * 4096 + mix / 2 - 1) / mix;
  return static_cast<uint32_t>(std::min<int64_t>(s, UINT32_MAX));
}

// Voice loop mode from a sample's flags: bit 4 loops, bit 6 with it ping-pong.
int32_t loop_mode_of(uint8_t flags) {
  if (!(flags & 0x10)) return 0;
  return (flags & 0x40) ? 16 : 8;
}

constexpr int kLowestTempo = 32;          // the format's lowest tempo
constexpr int kLowestTimeGapTempo = 80;   // the lowest the mixer's rule times

bool valid_sample(int s) { return s >= 1 && s <= MAX_SAMPLES; }

// Voices the driver may write: never more than the mixer has.
int voices_of(int32_t n) { return std::clamp<int32_t>(n, 0, SMIX_VOICES); }

void start_channel(int i, Channel& ch, Voice& v) {
  if (!valid_sample(ch.sample)) {  // nothing to play: silence rather than stray data
    v.done = 1;
  } else {
    const SampleHeader& h = sample_header[ch.sample];
    const uint32_t base = static_cast<uint32_t>(h.wram_pos) * 32;
    v.volume = SBVol(Get_Volume(i));
    v.loop_start = base + static_cast<uint32_t>(h.loop_begin);
    v.end = base + static_cast<uint32_t>(h.loop_end);
    v.done = 0;
    v.loop_mode = loop_mode_of(h.flags);
    v.backward = 0;
    v.step = step_for(GetFrequency(i));
    v.position = base + ch.offset;
  }
  ch.trigger = 0;
  ch.offset = 0;
}

}  // namespace

int SBVol(int v) { return std::clamp(v >> 1, 0, 255); }

int32_t Blaster_Memsize() { return 1048576; }

int Blaster_Init(SoundConfig* cfg) {
  int r = init_sb(cfg->port, cfg->irq, cfg->dma, cfg->dma16);
  set_sampling_rate(cfg->mix_rate & 0xFFFF);
  return r;
}

void Blaster_Deinit() { shutdown_sb(); }

void Blaster_Download() {}

void Blaster_Play(void (*tick)()) {
  mixer_tick = tick;
  init_mixing();
}

void Blaster_Stop() {
  for (int i = 0; i < voices_of(Sound_CFG.channels); ++i) voice[i].done = 1;
  shutdown_mixing();
}

void Blaster_BPM(int bpm) {
  if (bpm >= kLowestTimeGapTempo) {
    SB_TimeGap(bpm);
    return;
  }
  // The mixer's own rule takes whole ticks per second and leaves the tick as
  // it was below 80; the format goes down to 32, at 2 * bpm / 5 ticks a second.
  if (bpm < kLowestTempo) return;
  SB_Gap = static_cast<int32_t>(static_cast<int64_t>(sampling_rate) * 5 / (2 * bpm));
  row_bytes = SB_Gap;
}

void Blaster_Player() {
  for (int i = 0; i < voices_of(Sound_CFG.music_channels); ++i) {
    Channel& ch = Player_State.chan[i];
    Voice& v = voice[i];
    if (ch.status == CH_FREE) {
      v.done = 1;
      continue;
    }
    if (ch.trigger > 1) --ch.trigger;
    if (ch.trigger == 1) {
      start_channel(i, ch, v);
    } else {
      v.step = step_for(GetFrequency(i));
      v.volume = SBVol(Get_Volume(i));
    }
  }
}

void Blaster_FX(int sample, int volume, int rate, int /*pan: mono output*/) {
  const int32_t music = Sound_CFG.music_channels;
  const int32_t channels = voices_of(Sound_CFG.channels);
  int32_t v = Blaster_FX_Channel;
  if (v < music) v = music;
  if (v >= channels) {
    Blaster_FX_Channel = v;
    return;
  }
  ++v;
  if (v >= channels) v = music;
  Blaster_FX_Channel = v;
  if (!valid_sample(sample)) return;

  // The interrupt may mix this voice between two of these writes: `done`
  // goes last, so a voice being started is not mixed half-written for long.
  const SampleHeader& h = sample_header[sample];
  const uint32_t base = static_cast<uint32_t>(h.wram_pos) * 32;
  Voice& fx = voice[v];
  fx.volume = SBVol(volume);
  fx.step = step_for(rate);
  fx.position = base;
  fx.loop_start = base + static_cast<uint32_t>(h.loop_begin);
  fx.end = base + static_cast<uint32_t>(h.loop_end);
  fx.loop_mode = 0;
  fx.backward = 0;
  fx.done = 0;
}
