// Impulse Tracker module writer.
//
// A small in-memory model of an IT module (instrument or sample mode, 8- or
// 16-bit signed samples, stored as they are or compressed) and the code that serialises it into the published file format:
//
//   it::Module m;
//   m.samples.push_back(...);            // it::Sample, numbered from 1 in patterns
//   m.instruments.push_back(...);        // it::Instrument, keyboard maps notes to samples
//   it::Pattern p(64, 4);                // 64 rows, 4 tracks
//   p.at(0, 0) = {it::note(4, 0), 1, 64, it::fx('A'), 6};  // C-4, ins 1, v64, A06
//   m.patterns.push_back(p);
//   m.orders = {0};                      // the writer ends the list with 255
//   std::vector<uint8_t> bytes = it::write_module(m);
//   std::string error;
//   if (!it::save_module(m, "x.it", &error)) ...   // temp file + rename
//
// File layout written: song header (192 bytes, "IMPM", created with and
// compatible with 2.14, instrument mode unless `sample_mode`), order list,
// offset tables, then instrument headers (554 bytes each), sample headers
// (80 bytes each), packed patterns and the sample data (8- or 16-bit
// little-endian, or compressed in the 2.14 or 2.15 form by it_compress.h).
//
// Cell values are the file's own:
//   note        0 none, 1..119 a note (60 = C-5), 254 note cut, 255 note off,
//               246 note fade (note 0, C-0, cannot be written: 0 means none)
//   instrument  0 none, else 1..99
//   volume      kNoVolume (empty column), else the file's volume-column byte:
//               0..64 set volume, 65..74 fine up (a), 75..84 fine down (b),
//               85..94 slide up (c), 95..104 slide down (d), 105..114 pitch
//               down (e), 115..124 pitch up (f), 128..192 pan, 193..202 tone
//               portamento (g), 203..212 vibrato depth (h)
//   effect      0 none, 1..26 = A..Z (use it::fx('D'))
//   param       0..255
//
// Patterns are packed with the format's channel/mask bytes and its
// "same as last value" bits. The last-value memories are restarted at the
// top of every pattern (the first use of a track in a pattern always writes
// its mask and values), so readers that keep those memories across patterns
// and readers that clear them per pattern unpack the same cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace it {

inline constexpr uint8_t kNoVolume = 255;  // empty volume column
inline constexpr uint8_t kNoteCut = 254;
inline constexpr uint8_t kNoteOff = 255;
inline constexpr uint8_t kNoteFade = 246;
inline constexpr int kMaxTracks = 64;
inline constexpr int kMinRows = 1;
inline constexpr int kMaxRows = 200;

// Effect letter 'A'..'Z' -> effect number 1..26.
constexpr uint8_t fx(char letter) { return static_cast<uint8_t>(letter - 'A' + 1); }
// Note number of a pitch class 0..11 (0 = C) in an octave 0..9; C-5 = 60.
constexpr uint8_t note(int octave, int semitone) { return static_cast<uint8_t>(octave * 12 + semitone); }

// Volume-column helpers, returning the file's byte.
constexpr uint8_t vol_set(int v) { return static_cast<uint8_t>(v); }             // 0..64
constexpr uint8_t vol_fine_up(int x) { return static_cast<uint8_t>(65 + x); }    // a0..a9
constexpr uint8_t vol_fine_down(int x) { return static_cast<uint8_t>(75 + x); }  // b0..b9
constexpr uint8_t vol_slide_up(int x) { return static_cast<uint8_t>(85 + x); }   // c0..c9
constexpr uint8_t vol_slide_down(int x) { return static_cast<uint8_t>(95 + x); } // d0..d9
constexpr uint8_t vol_pitch_down(int x) { return static_cast<uint8_t>(105 + x); }// e0..e9
constexpr uint8_t vol_pitch_up(int x) { return static_cast<uint8_t>(115 + x); }  // f0..f9
constexpr uint8_t vol_pan(int p) { return static_cast<uint8_t>(128 + p); }       // 0..64
constexpr uint8_t vol_porta(int x) { return static_cast<uint8_t>(193 + x); }     // g0..g9
constexpr uint8_t vol_vibrato(int x) { return static_cast<uint8_t>(203 + x); }   // h0..h9

struct Cell {
  uint8_t note = 0;
  uint8_t instrument = 0;
  uint8_t volume = kNoVolume;
  uint8_t effect = 0;
  uint8_t param = 0;
  bool empty() const { return note == 0 && instrument == 0 && volume == kNoVolume && effect == 0 && param == 0; }
  bool operator==(const Cell&) const = default;
};

struct Pattern {
  int rows = 64;
  int tracks = 1;
  std::vector<Cell> cells;  // rows * tracks, row after row

  Pattern() : cells(64) {}
  Pattern(int rows_, int tracks_) : rows(rows_), tracks(tracks_), cells(static_cast<size_t>(rows_ * tracks_)) {}
  Cell& at(int row, int track) { return cells[static_cast<size_t>(row * tracks + track)]; }
  const Cell& at(int row, int track) const { return cells[static_cast<size_t>(row * tracks + track)]; }
};

struct EnvelopeNode {
  uint8_t y = 64;     // 0..64
  uint16_t tick = 0;  // ticks from the note start, increasing
};

struct Envelope {
  bool enabled = false;
  bool loop = false;
  bool sustain = false;
  uint8_t loop_begin = 0, loop_end = 0;  // node numbers
  uint8_t sus_begin = 0, sus_end = 0;    // node numbers
  std::vector<EnvelopeNode> nodes;       // at most 25
};

enum class NewNoteAction : uint8_t { Cut = 0, Continue = 1, Off = 2, Fade = 3 };

struct Instrument {
  std::string name;                        // up to 25 characters
  NewNoteAction nna = NewNoteAction::Cut;
  uint16_t fadeout = 0;                    // 0..1024 (file holds it as is)
  uint8_t global_volume = 128;             // 0..128
  uint8_t default_pan = 0x80;              // 0..64, or bit 7 set: none
  uint8_t random_volume = 0;               // percent 0..100
  // For each note 0..119: the note to play and the sample (1-based, 0 none).
  std::array<uint8_t, 120> key_note{};
  std::array<uint8_t, 120> key_sample{};
  Envelope volume_envelope;

  Instrument();                                 // identity keyboard, no samples
  void map_all(uint8_t sample);                 // every note plays `sample` at its own pitch
  void map_range(int first, int last, uint8_t sample, int transpose = 0);
};

// How a sample's data are stored: as they are, or compressed in the 2.14
// form (differences) or the 2.15 form (differences of differences).
enum class Packing : uint8_t { None, IT214, IT215 };

struct Sample {
  std::string name;             // up to 25 characters
  uint8_t global_volume = 64;   // 0..64
  uint8_t default_volume = 64;  // 0..64
  uint8_t default_pan = 0;      // 0..64 with bit 7 set to use it; 0: unused
  uint32_t c5speed = 8363;      // Hz of C-5
  bool loop = false;
  bool pingpong = false;        // with loop
  uint32_t loop_begin = 0, loop_end = 0;  // samples
  std::vector<int8_t> data;     // 8-bit signed mono
  std::vector<int16_t> data16;  // 16-bit signed mono; when not empty, written instead of `data`
  Packing packing = Packing::None;

  size_t frames() const { return data16.empty() ? data.size() : data16.size(); }
};

struct Module {
  std::string name;              // up to 25 characters
  bool linear_slides = true;
  bool old_effects = false;
  bool compatible_gxx = false;
  bool sample_mode = false;      // the header says: no instruments (patterns name samples)
  uint8_t global_volume = 128;   // 0..128
  uint8_t mix_volume = 48;       // 0..128
  uint8_t initial_speed = 6;
  uint8_t initial_tempo = 125;
  uint8_t separation = 128;      // 0..128
  uint8_t rows_per_beat = 4, rows_per_measure = 16;  // editor highlight only
  std::array<uint8_t, 64> channel_pan;     // 0..64 (32 centre); +128 disabled
  std::array<uint8_t, 64> channel_volume;  // 0..64
  std::vector<uint8_t> orders;   // pattern numbers, 254 = skip, 255 = end
  std::vector<Instrument> instruments;  // instrument n is instruments[n-1]
  std::vector<Sample> samples;          // sample n is samples[n-1]
  std::vector<Pattern> patterns;

  Module();
};

// Sizes of the file's structures.
inline constexpr size_t kSongHeaderSize = 0xC0;
inline constexpr size_t kInstrumentSize = 554;
inline constexpr size_t kSampleHeaderSize = 80;

// Packs one pattern's cells (without the 8-byte pattern header).
std::vector<uint8_t> pack_pattern(const Pattern& p);

// The whole file. Throws std::invalid_argument for a model the format cannot
// hold (more than 64 tracks, rows outside 1..200, more than 99 instruments or
// samples, more than 200 patterns, an envelope of more than 25 nodes, a loop
// outside its sample).
std::vector<uint8_t> write_module(const Module& m);

// Writes the module to `path` through a temporary file in the same directory
// that is renamed over `path` once complete: a failed write never leaves a
// partial file under the final name. Returns false and fills `error`.
bool save_module(const Module& m, const std::string& path, std::string* error);

}  // namespace it
