// The effect pass: lettered effects and volume-column commands.
//
// A zero parameter was already replaced at load time by the last parameter
// of the same effect on the same track, so no effect keeps a memory of its
// own, except L (the speed of the last G) and K (the parameter of the last H).
#include "music/effects.h"

#include <algorithm>

#include "music/loader.h"
#include "music/period.h"
#include "music/state.h"

const uint8_t VolPorta[12] = {1, 4, 8, 16, 32, 64, 96, 128, 255};

namespace {

// What one track's effect works on in this tick.
struct Context {
  Track_State& trk;
  Channel& ch;
  int channel;  // number of ch
  int tick;
  bool last_tick;  // tick >= speed - 1: breaks and jumps act here
};

int clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

void tone_portamento(Context& c, int speed) {
  const int32_t target = NoteFrequency(c.channel);
  if (target > c.ch.frequency) {
    c.ch.frequency = std::min(CSlideUp(c.ch.frequency, speed), target);
  } else if (target < c.ch.frequency) {
    c.ch.frequency = std::max(CSlideDown(c.ch.frequency, speed), target);
  }
}

// F (up) and E (down): on tick 0 the fine (Fy) and extra-fine (Ey) forms,
// on the other ticks the plain slide by the whole parameter below 0xE0.
void pitch_slide(Context& c, int param, bool up) {
  const int x = param >> 4, y = param & 15;
  int32_t f = c.ch.frequency;
  if (c.tick == 0) {
    if (x == 0xF) f = up ? CSlideUp(f, y) : CSlideDown(f, y);
    if (x == 0xE) f = up ? CFineSlideUp(f, y) : CFineSlideDown(f, y);
  } else if (param < 0xE0) {
    f = up ? CSlideUp(f, param) : CSlideDown(f, param);
  }
  c.ch.frequency = f;
}

void arpeggio(Context& c, int param) {
  switch (c.tick % 3) {
    case 0: c.ch.arp_frequency = NoteFrequency(c.channel); break;
    case 1: c.ch.arp_frequency = _NoteFrequency(c.channel, param >> 4); break;
    default: c.ch.arp_frequency = _NoteFrequency(c.channel, param & 15); break;
  }
}

void tempo_change(Context& c, int param) {
  int tempo = Player_State.tempo;
  if (param >= 0x20) {
    if (c.tick == 0) tempo = param;
  } else if (param >= 0x10) {
    tempo = std::min(tempo + (param & 15), 255);
  } else {
    tempo = std::max(tempo - (param & 15), 1);
  }
  SetBPM(tempo);
}

// Q's volume change by x.
int retrigger_volume(int v, int x) {
  switch (x) {
    case 1: return v - 1;
    case 2: return v - 2;
    case 3: return v - 4;
    case 4: return v - 8;
    case 5: return v - 16;
    case 6: return (2 * v) / 3;
    case 7: return v >> 1;
    case 9: return v + 1;
    case 0xA: return v + 2;
    case 0xB: return v + 4;
    case 0xC: return v + 8;
    case 0xD: return v + 16;
    case 0xE: return (3 * v) / 2;
    case 0xF: return 2 * v;
    default: return v;
  }
}

void retrigger(Context& c, int param) {
  const int x = param >> 4, y = param & 15;
  if (y == 0 || c.tick % y != 0) return;
  c.ch.trigger = 1;
  if (c.tick != 0) c.ch.volume = clamp(retrigger_volume(c.ch.volume, x), 0, 64);
}

void vibrato(Context& c, int param) {
  const int shift = (it_mod.flags & IT_OLD_EFFECTS) ? 5 : 6;
  c.ch.vib_pos = static_cast<int16_t>((c.ch.vib_pos + 4 * (param >> 4)) & 255);
  c.ch.vib_delta = static_cast<int16_t>((sine_table[c.ch.vib_pos] * (param & 15)) >> shift);
}

void tremolo(Context& c, int param) {
  c.ch.trem_pos = static_cast<int16_t>((c.ch.trem_pos + 4 * (param >> 4)) & 255);
  c.ch.trem_delta = static_cast<int16_t>((sine_table[c.ch.trem_pos] * (param & 15)) >> 5);
}

// S: S8x becomes X (returned through command/param), SCx cuts, SDx delays.
void extended(Context& c, int& command, int& param) {
  const int x = param >> 4, y = param & 15;
  if (x == 8) {
    command = FX_X;
    param = y * 16 + 8;
  } else if (x == 0xC) {
    if (c.tick == y) c.ch.status = CH_FREE;
  } else if (x == 0xD) {
    c.ch.trigger = c.tick == y ? 1 : 0;
  }
}

// P: panning slide by the volume-slide rule, in the format's pan units of 4;
// x slides left, y right. The pan is then held inside 0..255.
void panning_slide(Context& c, int param) {
  c.trk.pan = static_cast<int16_t>(clamp(c.trk.pan - 4 * Volume_Slide(0, param, c.tick), 0, 255));
}

void run_effect(Context& c, int command, int param) {
  PlayerState& ps = Player_State;
  if (command == FX_M) c.trk.track_volume = static_cast<int16_t>(param);
  if (command == FX_N)
    c.trk.track_volume =
        static_cast<int16_t>(clamp(Volume_Slide(c.trk.track_volume, param, c.tick), 0, 64));
  if (command == FX_D || command == FX_K || command == FX_L)
    c.ch.volume = clamp(Volume_Slide(c.ch.volume, param, c.tick), 0, 64);
  if (command == FX_F) pitch_slide(c, param, true);
  if (command == FX_E) pitch_slide(c, param, false);
  if ((command == FX_G || command == FX_L) && c.tick != 0) {
    if (command == FX_G) c.trk.porta_speed = static_cast<int16_t>(param);
    tone_portamento(c, c.trk.porta_speed);
  }
  if (command == FX_J && c.tick != 0) arpeggio(c, param);
  if (command == FX_A && c.tick == 0) ps.speed = static_cast<uint16_t>(param);
  if (command == FX_T) tempo_change(c, param);
  if (command == FX_V) ps.global_volume = static_cast<int16_t>(param);
  if (command == FX_W)
    ps.global_volume =
        static_cast<int16_t>(clamp(Volume_Slide(ps.global_volume, param, c.tick), 10, 128));
  if (command == FX_O && c.tick == 0) c.ch.offset = static_cast<uint16_t>(param * 256);
  if (command == FX_C && c.last_tick) ps.row = ROW_BREAK;
  if (command == FX_B && c.last_tick) {
    ps.row = ROW_BREAK;
    ps.order = static_cast<int16_t>(param - 1);
  }
  if (command == FX_Q) retrigger(c, param);
  if (command == FX_H) c.trk.vib_param = static_cast<int16_t>(param);
  if (command == FX_H || command == FX_K) vibrato(c, c.trk.vib_param);
  if (command == FX_R) tremolo(c, param);
  if (command == FX_S) extended(c, command, param);
  if (command == FX_X) c.trk.pan = static_cast<int16_t>(param);
  if (command == FX_P) panning_slide(c, param);
}

void run_volume_column(Context& c) {
  const int v = c.trk.vol_cmd;
  const bool row_tick = c.tick == 0;
  if (v >= 65 && v <= 74) {
    if (row_tick) {
      c.ch.volume = std::min(c.ch.volume + (v - 65), 64);
      c.trk.vol_cmd = 0;
    }
  } else if (v >= 75 && v <= 84) {
    if (row_tick) {
      c.ch.volume = std::max(c.ch.volume - (v - 75), 0);
      c.trk.vol_cmd = 0;
    }
  } else if (row_tick) {
    return;  // the remaining commands act on the other ticks of the row
  } else if (v >= 85 && v <= 94) {
    c.ch.volume = std::min(c.ch.volume + (v - 85), 64);
  } else if (v >= 95 && v <= 104) {
    c.ch.volume = std::max(c.ch.volume - (v - 95), 0);
  } else if (v >= 105 && v <= 114) {
    c.ch.frequency = CSlideDown(c.ch.frequency, 4 * (v - 105));
  } else if (v >= 115 && v <= 124) {
    c.ch.frequency = CSlideUp(c.ch.frequency, 4 * (v - 115));
  } else if (v >= 194 && v <= 202) {
    tone_portamento(c, VolPorta[v - 194]);
  }
}

}  // namespace

int Volume_Slide(int value, int param, int tick) {
  const int x = param >> 4, y = param & 15;
  if (tick == 0) {
    if (y == 0xF) value += x;
    if (x == 0xF) value -= y;
  } else {
    if (y == 0) value += x;
    if (x == 0) value -= y;
  }
  return value;
}

void Effect_Pass() {
  PlayerState& ps = Player_State;
  const int tick = ps.tick;
  const bool last_tick = tick >= static_cast<int>(ps.speed) - 1;
  for (int t = 0; t < PLAYER_TRACKS; ++t) {
    Track_State& trk = ps.trk[t];
    const int channel = trk.host & (PLAYER_CHANNELS - 1);
    Channel& ch = ps.chan[channel];
    ch.vib_delta = 0;
    ch.trem_delta = 0;
    Context c{trk, ch, channel, tick, last_tick};
    if (trk.effect != 0) run_effect(c, trk.effect, trk.effect_param);
    if (trk.vol_cmd != 0) run_volume_column(c);  // 0: no command
  }
}
