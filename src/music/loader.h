// Module file loader: reads the music (an IT module; one in sample mode gets
// an instrument per sample made at load time) once at
// start-up into fixed tables, puts the samples in the sample store Wave_RAM
// and unpacks every pattern into plain 5-byte cells. While unpacking it also
// resolves a zero effect parameter to the last parameter the same effect had
// on the same track, so the player keeps no parameter memories of its own.
//
// The three header tables hold the file's records byte for byte (little-
// endian, byte-packed); index 0 of sample_header and ins is never loaded, so
// entry n is the module's sample / instrument number n and entry 0 stays a
// silent, empty record.
//
// A module file is outside input: every read is checked, offsets past the end
// of the file, counts beyond the tables, tracks above 32 and out-of-range
// loops are cut or refused (see loader.cpp) so that nothing outside a table
// or the sample store is ever read or written.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int MAX_SAMPLES = 98;
constexpr int MAX_INSTRUMENTS = 98;
constexpr int MAX_PATTERNS = 199;      // pattern numbers 0..198
constexpr int MAX_TRACKS = 32;         // the format's channels 1..32
constexpr int FILE_TRACKS = 64;        // tracks the format can name
constexpr int MAX_PATTERN_ROWS = 201;  // rows 0..200; the player plays no more
constexpr int CELL_SIZE = 5;

#pragma pack(push, 1)

// The first 448 bytes of the file: the song header and the order list.
struct ITHeader {
  char id[4];
  char song_name[26];
  uint16_t highlight;
  int16_t ord_num;   // 0x20 bytes in the order list
  int16_t ins_num;   // 0x22
  int16_t smp_num;   // 0x24
  int16_t pat_num;   // 0x26
  uint16_t cwt;      // 0x28
  uint16_t cmwt;     // 0x2A
  uint16_t flags;    // 0x2C bit 3 linear slides, bit 4 old effects, bit 5 porta restarts envelopes
  uint16_t special;  // 0x2E
  uint8_t global_vol;     // 0x30 0..128
  uint8_t mix_vol;        // 0x31
  uint8_t initial_speed;  // 0x32 ticks per row
  uint8_t initial_tempo;  // 0x33 BPM
  uint8_t separation;     // 0x34
  uint8_t pwd;            // 0x35
  uint16_t msg_length;    // 0x36
  uint32_t msg_offset;    // 0x38
  uint32_t reserved;      // 0x3C
  uint8_t chnl_pan[64];   // 0x40 0..64 (only the first 32 are used)
  uint8_t chnl_vol[64];   // 0x80 not used
  uint8_t orders[256];    // 0xC0 pattern per song position; above 199 ends the song
};
static_assert(sizeof(ITHeader) == 448);

constexpr uint16_t IT_INSTRUMENTS = 0x04;  // clear: sample mode, patterns name samples
constexpr uint16_t IT_LINEAR_SLIDES = 0x08;
constexpr uint16_t IT_OLD_EFFECTS = 0x10;
constexpr uint16_t IT_PORTA_RESTARTS_ENV = 0x20;

// The format's sample header, 80 bytes.
struct SampleHeader {
  char id[4];
  char file_name[12];
  uint8_t zero;
  uint8_t global_vol;   // 0x11 0..64
  uint8_t flags;        // 0x12 bit 4 looped, bit 6 ping-pong, bit 1 16-bit, bit 3 compressed
  uint8_t default_vol;  // 0x13 0..64
  char name[26];
  uint8_t convert;      // 0x2E bit 0 set: signed data
  uint8_t default_pan;  // 0x2F
  int32_t length;       // 0x30 bytes; rewritten: a looped sample is cut at its loop end
  int32_t loop_begin;   // 0x34
  int32_t loop_end;     // 0x38 rewritten: an unlooped sample gets `length`
  int32_t c5speed;      // 0x3C Hz of C-5
  int32_t sus_begin;    // 0x40
  int32_t sus_end;      // 0x44
  int32_t wram_pos;     // 0x48 file offset of the data; rewritten: place in Wave_RAM / 32
  uint8_t vib_speed, vib_depth, vib_rate, vib_type;
};
static_assert(sizeof(SampleHeader) == 80);

constexpr uint8_t SMP_LOOP = 0x10;
constexpr uint8_t SMP_PINGPONG = 0x40;
constexpr uint8_t SMP_16BIT = 0x02;       // the loader rounds the store's copy, keeps the data (Sample_Wide), clears it
constexpr uint8_t SMP_STEREO = 0x04;      // only the first (left) channel is read
constexpr uint8_t SMP_COMPRESSED = 0x08;  // the loader unpacks the data and clears it

constexpr uint8_t CVT_SIGNED = 0x01;        // the loader stores signed data and sets it
constexpr uint8_t CVT_DOUBLE_DELTA = 0x04;  // compressed in the 2.15 form

struct EnvNode {
  uint8_t y;  // 0..64 (scaled by the instrument's global volume at load)
  uint16_t tick;
};

struct Envelope {
  uint8_t env_flags;                                 // bit 0 on, bit 1 loop, bit 2 sustain loop
  uint8_t num_nodes;                                 // at most 25 after loading
  uint8_t loop_begin, loop_end, sus_begin, sus_end;  // node numbers
  EnvNode nodes[25];
  uint8_t spare;
};
static_assert(sizeof(Envelope) == 82);

constexpr uint8_t ENV_ON = 0x01;
constexpr uint8_t ENV_LOOP = 0x02;
constexpr uint8_t ENV_SUSTAIN = 0x04;

// The first 550 bytes of the format's instrument header.
struct Instrument {
  char id[4];
  char file_name[12];
  uint8_t zero;
  uint8_t nna;  // 0x11 0 cut; anything else: the old note fades in the background
  uint8_t dct, dca;
  int16_t fadeout;  // 0x14
  int8_t pps;
  uint8_t ppc;
  uint8_t global_vol;   // 0x18 0..128, folded into the volume envelope at load
  uint8_t default_pan;  // 0x19 0..64; bit 7 set: none
  uint8_t random_vol;   // 0x1A percent in the file, 0..64 after loading
  uint8_t random_pan;
  uint16_t tracker_version;
  uint8_t num_samples;
  uint8_t unused;
  char name[26];
  uint8_t filter_cutoff, filter_res, midi_channel, midi_program;
  uint16_t midi_bank;
  uint8_t keyboard[120][2];  // 0x40 per pattern note: note to play, sample number
  Envelope vol_env;          // 0x130
  Envelope pan_env;          // 0x182 read, not used
  Envelope pitch_env;        // 0x1D4 read, not used
};
static_assert(sizeof(Instrument) == 550);

#pragma pack(pop)

// One unpacked pattern cell (the layout of pattern_data's bytes).
struct Cell {
  uint8_t note;        // 0 none, 1..119 note (60 = C-5), 254 cut, 255 off
  uint8_t instrument;  // 0 none
  uint8_t volume;      // 0 none, else the volume-column value (file 0 stored as 1)
  uint8_t effect;      // 0 none, 1..26 = A..Z
  uint8_t param;       // already resolved from the parameter memory
};
static_assert(sizeof(Cell) == CELL_SIZE);

extern ITHeader it_mod;
extern SampleHeader sample_header[MAX_SAMPLES + 1];
extern Instrument ins[MAX_INSTRUMENTS + 1];

// Unpacked patterns: (pattern_length + 1) rows of pattern_tracks cells each.
extern uint8_t* pattern_data[MAX_PATTERNS];
extern int32_t pattern_length[MAX_PATTERNS];  // last row number
extern int32_t pattern_tracks[MAX_PATTERNS];  // cells per row, at least 1

// Fill level of Wave_RAM: the first byte not yet used.
extern int32_t DRAM_Stack;

// The unpacker's memories, one entry per track the file can name; cleared
// once before the first pattern and kept across patterns.
extern int32_t prevmask[FILE_TRACKS];
extern int32_t lastnot[FILE_TRACKS];
extern int32_t lastin[FILE_TRACKS];
extern int32_t lastvl[FILE_TRACKS];
extern int32_t lastcom[FILE_TRACKS];
extern int32_t lastparm[FILE_TRACKS][32];

// What the last Load_IT met in the file that the player changes or leaves
// out, for a tool to report: sample mode (instruments made by the loader),
// the forms of the sample data stored, and stereo samples (played by their
// first channel). Counts are of samples that went into the store.
struct LoadInfo {
  bool sample_mode = false;
  int compressed_214 = 0, compressed_215 = 0;
  int sixteen_bit = 0;
  // Of the 16-bit samples, how many the card's download put on the card at
  // 16 bits (the rest play at 8), and whether the card's memory was too small
  // to hold them at 16 bits.
  int card_16_bit = 0;
  bool no_room_for_16_bit = false;
  int stereo = 0;
  bool tracks_above_32 = false;  // cells of tracks 33..64 were left out
};
extern LoadInfo Load_Info;

// Loads the module; 1 when loaded, 0 when the file cannot be opened (tables
// unchanged), cannot be used (tables emptied), or memory for a pattern runs
// out (what was loaded before stays). Runs before Play, with no tick running.
int Load_IT(const char* name);
// Frees every unpacked pattern and empties the sample store's fill level.
void Unload_IT();

// The loader's steps. The int results say whether the record could be read
// whole (1) or not (0).
int _load_hdr(FILE* file);
int _load_smp(FILE* file, int n, SampleHeader* header);
int Download(FILE* file, SampleHeader* header);
int _load_ins(FILE* file, int n);
// Sample mode: one plain instrument per sample, as a tracker plays them. Note
// n plays note n of sample n's instrument, with no envelope and no fade-out;
// the instrument's pan is the sample's default pan when that is on. Sets
// it_mod.ins_num to the number of samples.
void Make_Sample_Instruments();
uint8_t* _load_pat(FILE* file, int n);

// Byte access to the sample store, ignoring positions outside 0..0xFFFFF.
void PokeWRAM(int32_t pos, uint8_t byte);
uint8_t PeekWRAM(int32_t pos);

// 1 when `sample` is a module sample number whose data lie in the sample
// store (so a voice may play it), else 0: numbers outside 1..98, samples of
// length 0 and samples that did not fit are not playable.
int Sample_Playable(int sample);
// Frames the sample store holds for a playable sample from its place
// (wram_pos * 32): its data up to the loop end, then the loop's start repeated
// for a looped sample and zeros; 0 for a sample that is not playable.
int32_t Sample_Stored_Frames(int sample);
// The full 16-bit data of a playable sample whose file held 16-bit data, laid
// out as its 8-bit copy in the store (the same tails, loop_end + tails
// values); nullptr for an 8-bit sample, and for one whose header was
// rewritten after loading (halved for a card).
const int16_t* Sample_Wide(int sample);
