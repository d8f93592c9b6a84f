// The module player: its one state record, the entry points the game calls
// (Play, Stop), the final volume of a channel, host-channel choice, and the
// tick function Tracker() that plays one tick of the song.
//
// Tracks (the pattern's columns) and channels (the voices that sound) are
// separate: when an instrument's new-note action leaves a released note
// sounding in the background, the track moves on to another channel, its new
// host (Find_Host). A channel keeps in `owner` the track it plays for, the
// track keeps in `host` the channel that plays its current note.
//
// Tracker() is a plain function over Player_State and the loaded tables; it
// ends by calling the card driver's tick operation (none for CARD_NONE), so it
// can be driven without any card.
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

// Speeds of the volume-column tone portamento for the values 194..202.
extern const uint8_t VolPorta[12];

// Starts the song at position `order` (0..ord_num; anything else is ignored):
// resets the whole state, then starts the card's output and sets the tempo.
void Play(int order);
// Stops the music on the card; Player_State keeps its contents.
void Stop();

// The channel's final volume, 0..511 (256 at every factor's full scale).
int Get_Volume(int channel);
// The channel's note volume with tremolo, 0..64.
int Track_Vol(int channel);
// The channel a track's new note shall use: the first free one, else the
// quietest background one, else `channel`.
int Find_Host(int channel);
// 0 when a note on the row only sets a tone portamento's target (G or L with
// the channel's own instrument on a sounding channel), else 1.
int NoteTrigger(int channel, int command, int instrument);
// 0..n-1 from the shared generator (crt_rand), or 0 without drawing for n 0.
int random(int n);

// One tick of the song: row pass, effect pass, song advance, fade-out and
// envelopes, pan pass, then the driver's tick operation.
void Tracker();
