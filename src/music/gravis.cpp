// The UltraSound music driver. The card mixes in hardware: every music
// channel and every effect has a voice of its own that plays the samples out
// of card memory, so the driver copies the sample store into the card once,
// runs the player's tick from the card's timer 1, and at every tick carries
// the channels over to their voices, ramping every volume change so that
// nothing clicks.
#include "music/gravis.h"

#include <algorithm>
#include <array>

#include "music/driver.h"
#include "music/loader.h"
#include "music/period.h"
#include "music/state.h"
#include "pc/ultra.h"
#include "sound/card.h"

UltraConfig Gus_Set;
int32_t Tracker_Call = 0;
int32_t Timer_On = 0;
int32_t Gravis_FX_Channel = 0;

const CardDriver Gravis_Driver = {
    .memsize = Gravis_Memsize,
    .init = Gravis_Init,
    .deinit = Gravis_Deinit,
    .download = Gravis_Download,
    .play = Gravis_Play,
    .stop = Gravis_Stop,
    .bpm = Gravis_BPM,
    .player = Gravis_Player,
    .fx = Gravis_FX,
    .channels = Gravis_Channels,
};

// Entry 0 silent, 1 at 0x700, then every doubling of the engine's volume one
// exponent step (0x100) up, the mantissa linear in between, so that the card's
// loudness follows the engine's volume linearly: 256 (the engine's full
// scale) is 0xEFF, 511 is 0xFFF.
const std::array<int32_t, 512> _gf1_volumes = [] {
  std::array<int32_t, 512> t{};
  t[1] = 0x700;
  for (int i = 2; i < 512; ++i) {
    int k = 0;
    while ((2 << k) <= i) ++k;  // 2^k <= i < 2^(k+1)
    const int low = i - (1 << k);
    t[i] = low == 0 ? (k + 7) * 256 - 1 : (k + 7) * 256 + (low << (8 - k));
  }
  return t;
}();

namespace {

constexpr int kTimerCount = 123;  // 123 x 80 us = 9.84 ms, about 101.6 expiries a second
constexpr int kRampRate = 20;
constexpr int kMemoryProbes[] = {262144, 524288, 786432};

// How often Gravis_Download halved the samples, and where each sample's
// first byte lies in card memory. The places are kept here exactly: a
// sample's place in units of 32 bytes, halved, would lose 16 bytes whenever
// it was odd.
int g_halvings = 0;
int32_t g_card_place[MAX_SAMPLES + 1];
// Samples on the card at 16 bits: their place counts 16-bit samples, as the
// voice's addresses do.
bool g_sixteen[MAX_SAMPLES + 1];
int32_t g_card_bytes = 0;  // what the last download copied

// The player's tick, handed over by Gravis_Play; the timer runs it.
void (*g_tick)() = nullptr;

int voice_mode(const SampleHeader& h) {
  return (h.flags & SMP_LOOP ? ULTRA_LOOP : 0) | (h.flags & SMP_PINGPONG ? ULTRA_BIDIR : 0);
}

// Starts `sample` on voice v from `offset` frames into it, silent, at the
// given balance and rate; the caller then ramps the volume up. A sample on
// the card at 16 bits plays as 16-bit data, whatever the mode.
void start_voice(int v, int sample, uint32_t offset, int mode, int pan, long rate) {
  const SampleHeader& h = sample_header[sample];
  const uint32_t base = static_cast<uint32_t>(g_card_place[sample]);
  if (g_sixteen[sample]) mode |= ULTRA_16BIT;
  UltraStopVoice(v);
  UltraInstantVol(v, 0);
  UltraPan(v, pan);
  UltraSetFrequency(v, rate);
  UltraStartVoice(v, base + offset, base + static_cast<uint32_t>(h.loop_begin),
                  base + static_cast<uint32_t>(h.loop_end), mode);
}

// Where each playable sample goes on the card, when those marked in `wide`
// go on at 16 bits (two bytes a frame) and the rest as the store's 8-bit
// data: one after another at 32-byte boundaries, each with its tails. Returns
// the bytes the copy takes.
int64_t lay_out(int samples, const std::array<bool, MAX_SAMPLES + 1>& wide, std::array<int64_t, MAX_SAMPLES + 1>* place) {
  int64_t next = 0, end = 0;
  for (int s = 1; s <= samples; ++s) {
    if (!Sample_Playable(s)) continue;
    (*place)[s] = next;
    end = next + (wide[s] ? 2 : 1) * int64_t{Sample_Stored_Frames(s)};
    next = (end + 31) & ~int64_t{31};
  }
  return end;
}

// Copies the samples to the card as lay_out() places them: 16-bit data a
// piece at a time through a buffer of its bytes, low byte first.
void copy_to_card(int samples, const std::array<bool, MAX_SAMPLES + 1>& wide,
                  const std::array<int64_t, MAX_SAMPLES + 1>& place) {
  for (int s = 1; s <= samples; ++s) {
    if (!Sample_Playable(s)) continue;
    const int32_t frames = Sample_Stored_Frames(s);
    g_sixteen[s] = wide[s];
    g_card_place[s] = static_cast<int32_t>(wide[s] ? place[s] / 2 : place[s]);
    const auto at = static_cast<uint32_t>(place[s]);
    if (wide[s]) {
      const int16_t* data = Sample_Wide(s);
      uint8_t bytes[4096];
      for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min<int32_t>(frames - done, sizeof bytes / 2);
        for (int32_t i = 0; i < n; ++i) {
          bytes[2 * i] = static_cast<uint8_t>(data[done + i] & 0xFF);
          bytes[2 * i + 1] = static_cast<uint8_t>((data[done + i] >> 8) & 0xFF);
        }
        UltraPokeBlock(Sound_CFG.port, at + 2 * static_cast<uint32_t>(done), bytes, static_cast<uint32_t>(2 * n));
        done += n;
      }
    } else {
      const uint8_t* bytes = Wave_RAM + static_cast<int64_t>(sample_header[s].wram_pos) * 32;
      UltraPokeBlock(Sound_CFG.port, at, bytes, static_cast<uint32_t>(frames));
    }
  }
}

// The card's copy when some samples have 16-bit data (Sample_Wide): as many
// of them at 16 bits as the card's memory holds, the largest going on at 8
// bits first while the copy does not fit (it frees the most room). Returns
// false, writing nothing, when no sample is left at 16 bits; the download
// then copies the store's 8-bit data as it always did.
bool download_16_bit(int samples) {
  std::array<bool, MAX_SAMPLES + 1> wide{};
  int count = 0;
  for (int s = 1; s <= samples; ++s) count += (wide[s] = Sample_Playable(s) && Sample_Wide(s) != nullptr);
  std::array<int64_t, MAX_SAMPLES + 1> place{};
  while (count > 0 && lay_out(samples, wide, &place) > Sound_CFG.memory) {
    int largest = 0;
    for (int s = 1; s <= samples; ++s) {
      if (wide[s] && (largest == 0 || Sample_Stored_Frames(s) > Sample_Stored_Frames(largest))) largest = s;
    }
    wide[largest] = false;
    --count;
    Load_Info.no_room_for_16_bit = true;
  }
  if (count == 0) return false;
  copy_to_card(samples, wide, place);
  Load_Info.card_16_bit = count;
  g_card_bytes = static_cast<int32_t>(lay_out(samples, wide, &place));
  return true;
}

int music_voices() { return std::clamp(Sound_CFG.music_channels, 0, PLAYER_CHANNELS); }

}  // namespace

void UltraSetVol(int n, int v) {
  const unsigned target = static_cast<unsigned>(_gf1_volumes[std::clamp(v, 0, 511)]);
  UltraRampVolume(n, UltraReadVolume(n), target, kRampRate, 0);
}

void UltraInstantVol(int n, int v) {
  UltraSetVolume(n, static_cast<unsigned>(_gf1_volumes[std::clamp(v, 0, 511)]));
}

void UltraPan(int n, int p) { UltraSetBalance(n, std::clamp(p, 0, 255) / 16); }

int32_t Gravis_Memsize() {
  for (int address : kMemoryProbes) {
    UltraPokeData(Sound_CFG.port, static_cast<uint32_t>(address), 0xAA);
    if (UltraPeekData(Sound_CFG.port, static_cast<uint32_t>(address)) != 0xAA) return address;
  }
  return 1048576;
}

int Gravis_Init(SoundConfig* cfg) {
  Gus_Set = {cfg->port, cfg->dma, cfg->dma, cfg->irq, cfg->irq};
  if (UltraProbe(Gus_Set.port) == ULTRA_NO_CARD) return 1;
  if (UltraOpen(&Gus_Set, cfg->channels) == ULTRA_NO_CARD) return 1;
  UltraEnableOutput();
  UltraTimer1Handler(Gravis_Timer);
  return 0;
}

void Gravis_Deinit() {
  UltraEnableLineIn();
  UltraClose();
  Timer_On = 0;  // closing the card stopped its timer
}

void Gravis_Download() {
  g_card_bytes = 0;
  if (!Wave_RAM) return;
  const int samples = std::clamp<int>(it_mod.smp_num, 0, MAX_SAMPLES);
  std::fill(std::begin(g_sixteen), std::end(g_sixteen), false);
  g_halvings = 0;
  if (download_16_bit(samples)) return;
  // Only a sample that can play has a place on the card: a silent one keeps
  // the data offset its file gave in wram_pos, which need not be a place in
  // the store at all (32 times it may not even fit an int).
  for (int s = 1; s <= samples; ++s) g_card_place[s] = Sample_Playable(s) ? sample_header[s].wram_pos * 32 : 0;
  int32_t count = std::clamp(DRAM_Stack, 0, WAVE_RAM_SIZE);
  int32_t factor = 1;
  g_halvings = 0;
  // Every halving keeps every second byte; sizes, loop points and places
  // shrink with the data and the halved rates keep every note's pitch.
  while (count > Sound_CFG.memory && count > 0) {
    for (int s = 1; s <= samples; ++s) {
      SampleHeader& h = sample_header[s];
      h.length >>= 1;
      h.loop_begin >>= 1;
      h.loop_end >>= 1;
      h.c5speed >>= 1;
      h.wram_pos >>= 1;
      g_card_place[s] >>= 1;
    }
    count >>= 1;
    DRAM_Stack >>= 1;
    factor <<= 1;
    ++g_halvings;
  }
  uint8_t bytes[4096];
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min<int32_t>(count - done, sizeof bytes);
    for (int32_t i = 0; i < n; ++i) bytes[i] = Wave_RAM[static_cast<int64_t>(done + i) * factor];
    UltraPokeBlock(Sound_CFG.port, static_cast<uint32_t>(done), bytes, static_cast<uint32_t>(n));
    done += n;
  }
  g_card_bytes = count;
}

int32_t Gravis_Card_Bytes() { return g_card_bytes; }

void Gravis_Play(void (*tick)()) {
  g_tick = tick;
  Timer_On = 1;
  UltraStartTimer(1, kTimerCount);
}

void Gravis_Stop() {
  if (!Timer_On) return;
  Timer_On = 0;
  UltraStopTimer(1);
  for (int i = 0; i < music_voices(); ++i) UltraStopVoice(i);
}

void Gravis_BPM(int) {}

void Gravis_Timer() {
  Tracker_Call += Player_State.tempo;
  if (Tracker_Call > 255) {
    Tracker_Call -= 255;
    if (g_tick != nullptr) g_tick();
  }
}

void Gravis_Player() {
  for (int i = 0; i < music_voices(); ++i) {
    Channel& c = Player_State.chan[i];
    if (c.status == CH_FREE) {
      UltraStopVoice(i);
      continue;
    }
    if (c.trigger > 1) --c.trigger;
    if (c.trigger == 1) {
      if (Sample_Playable(c.sample)) {
        const SampleHeader& h = sample_header[c.sample];
        start_voice(i, c.sample, static_cast<uint32_t>(c.offset) >> g_halvings, voice_mode(h), c.pan,
                    GetFrequency(i));
        UltraSetVol(i, Get_Volume(i));
      } else {
        UltraStopVoice(i);
      }
      c.offset = 0;
      c.trigger = 0;
    } else {
      // A sample offset given without a new start waits for the next start,
      // as on the Sound Blaster.
      UltraSetVol(i, Get_Volume(i));
      UltraSetFrequency(i, GetFrequency(i));
      UltraPan(i, c.pan);
    }
  }
}

void Gravis_FX(int sample, int volume, int rate, int pan) {
  const int channels = std::min(Sound_CFG.channels, 32);
  if (Gravis_FX_Channel < Sound_CFG.music_channels) Gravis_FX_Channel = Sound_CFG.music_channels;
  if (Gravis_FX_Channel >= channels) return;
  if (++Gravis_FX_Channel >= channels) Gravis_FX_Channel = Sound_CFG.music_channels;
  const int v = Gravis_FX_Channel;
  if (!Sample_Playable(sample)) return;
  // The rate plays the sample's data as stored: halved data needs it halved.
  start_voice(v, sample, 0, 0, pan, rate >> g_halvings);
  UltraSetVol(v, volume);
}

int Gravis_Channels(int n) { return UltraReset(n); }
