// Reading a WAV file and measuring how two renders of a song differ: their
// loudness, their length and how closely their loudness envelopes follow
// each other.
//
//   wav::Sound ours, ref;
//   std::string error;
//   if (!wav::read("ref.wav", &ref, &error)) ...
//   wav::Difference d = wav::compare(ours, ref);   // d.correlation, d.db ...
//
// Reads PCM WAV files of 8 or 16 bits and any number of channels and rate
// (the file is outside input: every chunk size is checked against the file);
// each is mixed down to mono for the measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wav {

struct Sound {
  int rate = 44100;
  std::vector<float> mono;  // -1 .. 1
  double seconds() const { return rate > 0 ? static_cast<double>(mono.size()) / rate : 0; }
};

bool read(const std::string& path, Sound* out, std::string* error);

// Mono from interleaved 16-bit frames of `channels` channels.
Sound from_frames(const int16_t* frames, size_t count, int channels, int rate);

// Root-mean-square level of the whole sound in dB below full scale (-inf: silence).
double rms_db(const Sound& s);

// The loudness envelope: RMS of each `window` seconds.
std::vector<double> envelope(const Sound& s, double window);

// Pearson correlation of two series over their common length; 0 when either
// is flat.
double correlation(const std::vector<double>& a, const std::vector<double>& b);

// How much later `ours` starts than `ref` (negative: earlier), within
// `max_lag` seconds: the shift at which their 10 ms loudness envelopes
// correlate best. A card plays through its output buffers, so its render
// starts a little late.
double lag(const Sound& ours, const Sound& ref, double max_lag);

// `s` without its first `seconds` (a negative value puts silence in front).
Sound shifted(const Sound& s, double seconds);

// A piece of `s`: `length` seconds from `start`.
Sound piece(const Sound& s, double start, double length);

struct Difference {
  double ours_db, ref_db;            // RMS levels
  double ours_seconds, ref_seconds;  // lengths
  double lag, end_lag;               // seconds ours is later than the reference at the start and at the end
  double correlation;                // of the 50 ms loudness envelopes, lined up, over the common length
};

// The loudness envelopes are compared in pieces of 1 s of the reference, each
// lined up on its own (within 40 ms of the last piece's lag), so that a
// render whose ticks are a little longer or shorter than the reference's
// (a card's own tick rule) is measured by its loudness, not by its drift;
// the lined-up pieces are put end to end for the correlation.
Difference compare(const Sound& ours, const Sound& ref);

}  // namespace wav
