// The module player: entry points, host choice, and the tick function with
// its row pass, song advance, fade-out, volume envelopes and pan pass. The
// effect pass is in effects.cpp.
//
// Whatever the module holds, the tick reads only inside the tables: an order
// position outside the order list counts as its end, an order entry that names
// no loaded pattern plays as 64 empty rows, an instrument number the module
// does not have is the empty record ins[0], and a sample the store does not
// hold is replaced by sample 0, which is silent (global volume 0).
#include "music/tracker.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "music/driver.h"
#include "music/effects.h"
#include "music/loader.h"
#include "music/period.h"
#include "pc/crt.h"
#include "sound/card.h"

namespace {

constexpr int kEndOfSong = 255;
constexpr int kAbsentPatternRows = 64;
constexpr int kLastPlayedRow = 200;

// Set between the driver's start and stop operations.
bool output_started = false;

// ----------------------------------------------------------------- module look-ups

const Instrument& instrument_record(int i) {
  if (i < 1 || i > MAX_INSTRUMENTS || i > it_mod.ins_num) return ins[0];
  return ins[i];
}

// The pattern at song position `order`; positions outside the order list
// read as its end.
int song_pattern(int order) {
  if (order < 0 || order >= std::min<int>(it_mod.ord_num, 256)) return kEndOfSong;
  return it_mod.orders[order];
}

struct PatternView {
  const uint8_t* cells = nullptr;  // null: nothing to read
  int tracks = 0;
  int last_row = kAbsentPatternRows - 1;
};

PatternView pattern_at(int order) {
  PatternView v;
  const int p = song_pattern(order);
  if (p < MAX_PATTERNS && pattern_data[p] != nullptr) {
    v.cells = pattern_data[p];
    v.tracks = pattern_tracks[p];
    v.last_row = pattern_length[p];
  }
  return v;
}

// Node k of a volume envelope, k = num_nodes included (the entry after the
// last one, whatever the record holds there). Read from the record's bytes,
// held at 0..25 and at most 64.
struct Node {
  int y, tick;
};
Node env_node(const Instrument& in, int k) {
  k = std::clamp(k, 0, 25);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&in) + offsetof(Instrument, vol_env) +
                      offsetof(Envelope, nodes) + 3 * k;
  return {std::min<int>(bytes[0], 64), bytes[1] | bytes[2] << 8};
}

// ----------------------------------------------------------------- row pass

struct RowCell {
  int note, cins, rins, vol, command, param;
};

void begin_background(int track, int& channel) {
  PlayerState& ps = Player_State;
  Channel& old = ps.chan[channel];
  old.key_on = 0;
  old.status = CH_BACKGROUND;
  channel = Find_Host(channel);
  ps.chan[channel].owner = static_cast<int8_t>(track);
  ps.trk[track].host = static_cast<int8_t>(channel);
}

void start_note(int track, int& channel, const RowCell& c) {
  PlayerState& ps = Player_State;
  {
    const Channel& old = ps.chan[channel];
    if (old.instrument != 0 && old.status != CH_FREE &&
        instrument_record(old.instrument).nna != 0) {
      begin_background(track, channel);
    }
  }
  Channel& ch = ps.chan[channel];
  const Instrument& in = instrument_record(c.cins);
  ch.instrument = static_cast<int16_t>(c.cins);
  ch.env_tick = ENV_START;
  ch.key_on = 1;
  ch.status = CH_PLAYING;
  ch.fade = 512;
  const int sample = in.keyboard[c.note][1];
  ch.sample = static_cast<int16_t>(Sample_Playable(sample) ? sample : 0);
  ch.note_num = in.keyboard[c.note][0];
  ch.frequency = NoteFrequency(channel);
  // A note delay (SD1..SDF) starts the sample at its own tick.
  if (!(c.command == FX_S && c.param >= 0xD1 && c.param <= 0xDF)) ch.trigger = 1;
  ch.vib_pos = 128;
  ch.trem_pos = 128;
  const int rv = in.random_vol;
  ch.random_volume = random(rv) - (rv >> 1) + 64;
  if (!(in.default_pan & 0x80)) ps.trk[track].pan = static_cast<int16_t>(in.default_pan * 4);
}

void set_portamento_target(Channel& ch, const RowCell& c) {
  if (c.cins != 0) ch.instrument = static_cast<int16_t>(c.cins);
  if ((it_mod.flags & IT_PORTA_RESTARTS_ENV) && c.rins != 0) {
    ch.key_on = 1;
    ch.status = CH_PLAYING;
    ch.env_tick = ENV_START;
    ch.fade = 512;
  }
  ch.note_num = instrument_record(ch.instrument).keyboard[c.note][0];
}

void volume_column(Track_State& trk, Channel& ch, const RowCell& c) {
  const int vol = c.vol;
  if (vol >= 1 && vol <= 64) {
    ch.volume = vol == 1 ? 0 : vol;  // the loader stores a file volume 0 as 1
    trk.vol_cmd = 0;
    return;
  }
  if (vol >= 128 && vol <= 192) {
    trk.pan = static_cast<int16_t>((vol - 128) * 4);
    trk.vol_cmd = 0;
  } else {
    trk.vol_cmd = static_cast<int16_t>(vol);  // 0, or a command run by the effect pass
  }
  if (c.rins != 0) ch.volume = sample_header[ch.sample].default_vol;
}

void play_cell(int track, const uint8_t* cell) {
  PlayerState& ps = Player_State;
  Track_State& trk = ps.trk[track];
  int channel = trk.host & (PLAYER_CHANNELS - 1);
  ps.chan[channel].arp_frequency = 0;
  if (ps.chan[channel].owner != track) {  // the channel was taken over
    channel = Find_Host(channel);
    ps.chan[channel].owner = static_cast<int8_t>(track);
    trk.host = static_cast<int8_t>(channel);
  }
  RowCell c{cell[0], cell[1], cell[1], cell[2], cell[3], cell[4]};
  {
    const Channel& ch = ps.chan[channel];
    if (c.note == 0 && c.cins != 0) c.note = ch.note_num;  // an instrument alone replays the note
    if (c.cins == 0 && c.note >= 1 && c.note <= 119) {
      c.cins = ch.instrument;
      if (c.vol == 0) c.vol = ch.volume;
    }
  }
  if (c.note == 255) {
    ps.chan[channel].key_on = 0;
  } else if (c.note == 254) {
    ps.chan[channel].volume = 0;
    ps.chan[channel].status = CH_FREE;
  } else if (c.note >= 1 && c.note <= 119) {
    const bool volume_column_porta = c.vol >= 193 && c.vol <= 202;
    if (NoteTrigger(channel, c.command, c.cins) == 1 && !volume_column_porta) {
      start_note(track, channel, c);
    } else {
      set_portamento_target(ps.chan[channel], c);
    }
  }
  if (c.command != 0) {
    trk.effect = static_cast<uint8_t>(c.command);
    trk.effect_param = static_cast<uint8_t>(c.param);
  } else {
    trk.effect = 0;
  }
  volume_column(trk, ps.chan[channel], c);
}

void row_pass() {
  const PatternView pat = pattern_at(Player_State.order);
  const int row = Player_State.row;
  if (pat.cells == nullptr || row < 0 || row > pat.last_row) return;
  const uint8_t* cell = pat.cells + static_cast<size_t>(row) * CELL_SIZE * pat.tracks;
  for (int track = 0; track < pat.tracks && track < PLAYER_TRACKS; ++track, cell += CELL_SIZE) {
    play_cell(track, cell);
  }
}

// ----------------------------------------------------------------- song advance

void song_advance() {
  PlayerState& ps = Player_State;
  if (++ps.tick < static_cast<int>(ps.speed)) return;
  ps.tick = 0;
  ++ps.row;
  if (ps.row > kLastPlayedRow || ps.row > pattern_at(ps.order).last_row) {
    ++ps.order;
    ps.row = 0;
    if (song_pattern(ps.order) > 199) {  // the end of the song: start again
      ps.order = 0;
      ps.speed = it_mod.initial_speed;
      SetBPM(it_mod.initial_tempo);
    }
  }
}

// ----------------------------------------------------------------- channel pass

void fade_out(Channel& ch, const Instrument& in) {
  if (ch.key_on != 0) return;
  // A negative fade-out speed (outside the format) must not raise the level.
  const int fade = std::min(ch.fade - static_cast<int>(in.fadeout), 512);
  if (fade < 1) {
    ch.fade = 0;
    ch.status = CH_FREE;
  } else {
    ch.fade = static_cast<int16_t>(fade);
  }
}

void begin_segment(Channel& ch, const Instrument& in, int k) {
  const Node a = env_node(in, k), b = env_node(in, k + 1);
  const int tck_dif = std::max(b.tick - a.tick, 1);
  ch.env_step = static_cast<int16_t>((b.y - a.y) * 256 / tck_dif);
}

void volume_envelope(Channel& ch, const Instrument& in) {
  const Envelope& e = in.vol_env;
  if (!(e.env_flags & ENV_ON) || ch.env_tick == ENV_DONE) {
    ch.env_volume = 0x4000;
    return;
  }
  if (ch.env_tick == ENV_START) {
    ch.env_tick = 0;
    ch.env_node = 0;
    ch.env_volume = static_cast<int16_t>(env_node(in, 0).y * 256);
    begin_segment(ch, in, 0);
    return;
  }
  const bool sustain = (e.env_flags & ENV_SUSTAIN) && ch.key_on != 0;
  const bool loop = (e.env_flags & ENV_LOOP) != 0;
  if (ch.env_tick >= env_node(in, ch.env_node + 1).tick) {
    int node = ch.env_node + 1;
    if (node >= e.num_nodes) {  // past the last node: the note ends at once
      ch.env_tick = ENV_DONE;
      ch.key_on = 0;
      ch.status = CH_FREE;
      return;
    }
    if (sustain && e.sus_end == node) node = e.sus_begin;
    if (loop && e.loop_end == node) node = e.loop_begin;
    const Node n = env_node(in, node);
    ch.env_node = static_cast<int16_t>(node);
    ch.env_tick = static_cast<int16_t>(n.tick);
    ch.env_volume = static_cast<int16_t>(n.y * 256);
    begin_segment(ch, in, node);
    return;
  }
  if (sustain && ch.env_node == e.sus_begin && e.sus_end == e.sus_begin) return;  // hold
  if (loop && ch.env_node == e.loop_begin && e.loop_end == e.loop_begin) return;  // hold
  ch.env_volume = static_cast<int16_t>(std::clamp(ch.env_volume + ch.env_step, 0, 0x4000));
  ++ch.env_tick;
}

void channel_pass() {
  for (Channel& ch : Player_State.chan) {
    const Instrument& in = instrument_record(ch.instrument);
    fade_out(ch, in);
    volume_envelope(ch, in);
  }
}

void pan_pass() {
  PlayerState& ps = Player_State;
  for (Channel& ch : ps.chan) {
    if (ch.status == CH_PLAYING) ch.pan = ps.trk[ch.owner & (PLAYER_TRACKS - 1)].pan;
  }
}

void driver_start() {
  const CardDriver* driver = Card_Driver();
  if (driver == nullptr) return;
  driver->play(Tracker);
  output_started = true;
  SetBPM(Player_State.tempo);
}

}  // namespace

// ----------------------------------------------------------------- entry points

void Play(int order) {
  if (order > it_mod.ord_num || order < 0) return;
  if (output_started) Stop();  // a second start begins from a stopped card
  PlayerState& ps = Player_State;
  std::memset(&ps, 0, sizeof ps);
  ps.order = static_cast<int16_t>(order);
  ps.speed = it_mod.initial_speed;
  ps.tempo = it_mod.initial_tempo;
  ps.global_volume = it_mod.global_vol;
  for (int i = 0; i < PLAYER_CHANNELS; ++i) {
    Channel& ch = ps.chan[i];
    ch.instrument = 1;
    ch.volume = 64;
    ch.status = CH_FREE;
    ch.owner = static_cast<int8_t>(i);
    ch.env_volume = 0x4000;
    ps.trk[i].track_volume = 64;
    ps.trk[i].host = static_cast<int8_t>(i);
    ch.pan = ps.trk[i].pan = static_cast<int16_t>(it_mod.chnl_pan[i] * 4);
  }
  driver_start();
}

void Stop() {
  if (const CardDriver* driver = Card_Driver()) driver->stop();
  output_started = false;
}

int Find_Host(int channel) {
  const PlayerState& ps = Player_State;
  const int count = std::clamp<int>(Sound_CFG.music_channels, 0, PLAYER_CHANNELS);
  for (int i = 0; i < count; ++i) {
    if (ps.chan[i].status == CH_FREE) return i;
  }
  int best = -1, quietest = 9999;
  for (int i = 0; i < count; ++i) {
    if (ps.chan[i].status != CH_BACKGROUND) continue;
    const int v = Get_Volume(i);
    if (v < quietest) {
      quietest = v;
      best = i;
    }
  }
  return best >= 0 ? best : channel;
}

int NoteTrigger(int channel, int command, int instrument) {
  const Channel& ch = Player_State.chan[channel & (PLAYER_CHANNELS - 1)];
  if ((command == FX_G || command == FX_L) && ch.instrument == instrument && ch.status != CH_FREE) {
    return 0;
  }
  return 1;
}

int random(int n) {
  if (n == 0) return 0;
  return crt_rand() % n;
}

void (*Tracker_Watch)() = nullptr;

void Tracker() {
  if (Tracker_Watch != nullptr) Tracker_Watch();
  if (Player_State.tick == 0) row_pass();
  Effect_Pass();
  song_advance();
  channel_pass();
  pan_pass();
  if (const CardDriver* driver = Card_Driver()) driver->player();
}
