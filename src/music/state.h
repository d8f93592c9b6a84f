// The module player's state: its one state record with the channel and track
// model, and the final volume of a channel. The player (tracker.h) and its
// effect pass write the record; the pitch code and the card drivers read it.
//
// Tracks (the pattern's columns) and channels (the voices that sound) are
// separate: when an instrument's new-note action leaves a released note
// sounding in the background, the track moves on to another channel, its new
// host (Find_Host). A channel keeps in `owner` the track it plays for, the
// track keeps in `host` the channel that plays its current note.
#pragma once

#include <cstdint>

constexpr int PLAYER_CHANNELS = 32;
constexpr int PLAYER_TRACKS = 32;

// Channel status values.
constexpr int16_t CH_FREE = 0;
constexpr int16_t CH_PLAYING = 1;
constexpr int16_t CH_BACKGROUND = 2;

// Special env_tick values.
constexpr int16_t ENV_START = -101;
constexpr int16_t ENV_DONE = -102;

#pragma pack(push, 1)

struct Channel {
  int16_t instrument;     // module instrument number 1..98; 0 none
  int16_t sample;         // sample chosen by the keyboard table at the last note start
  int16_t status;         // CH_FREE, CH_PLAYING, CH_BACKGROUND
  int32_t note_num;       // note after the keyboard table 0..119; also the portamento target
  int32_t frequency;      // rate in Hz before vibrato and arpeggio
  int32_t arp_frequency;  // rate arpeggio asks for in this tick; 0 none
  int16_t vib_pos;        // 0..255
  int16_t trem_pos;       // 0..255
  int32_t volume;         // note volume 0..64
  int16_t env_tick;       // ENV_START, ENV_DONE or the envelope's tick
  int16_t env_node;       // node last passed
  int16_t env_step;       // change of env_volume per tick (8 fraction bits)
  int16_t env_volume;     // envelope value, 0x4000 = 64.0 = full
  int16_t trigger;        // 1: the driver starts the sample (plus offset) at this tick
  int16_t fade;           // 512 at note start, lowered after release; 0 frees
  uint16_t offset;        // start offset in bytes of the next sample start
  int16_t vib_delta;      // vibrato pitch offset in slide units this tick
  int16_t trem_delta;     // tremolo volume offset this tick
  int16_t pan;            // 0..256, from the owner track while playing
  int32_t key_on;         // 1 while the note is held
  int8_t owner;           // track that last started a note here
  int32_t random_volume;  // random volume factor, 64 = unity
};

struct Track_State {
  int16_t track_volume;  // 0..64 (effect M may set up to 255)
  int16_t pan;           // 0..256
  uint8_t effect;        // effect of the current row, 0 none, 1..26 = A..Z
  int16_t vol_cmd;       // volume-column command still to run in this row, else 0
  uint8_t effect_param;
  int8_t host;          // channel that plays the track's current note
  int16_t porta_speed;  // last G speed (L uses it)
  int16_t vib_param;    // last H parameter (K uses it)
};

struct PlayerState {
  Channel chan[PLAYER_CHANNELS];
  Track_State trk[PLAYER_TRACKS];
  int16_t row;            // row of the current pattern; 202 forces the next position
  int16_t order;          // current song position
  int16_t tick;           // tick within the row; 0 reads the cells
  uint16_t tempo;         // BPM
  uint16_t speed;         // ticks per row
  int16_t global_volume;  // 0..128 (V may set up to 255)
};

#pragma pack(pop)

extern PlayerState Player_State;

// Row value that a break or jump sets to force the move to the next position.
constexpr int16_t ROW_BREAK = 202;

// The channel's final volume, 0..511 (256 at every factor's full scale).
int Get_Volume(int channel);
// The channel's note volume with tremolo, 0..64.
int Track_Vol(int channel);
