// Fixtures of the music engine's tests: modules built by code, written to a
// temporary file and loaded, with a card-less sound configuration.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "it/it_writer.h"
#include "music/frontend.h"
#include "music/loader.h"
#include "music/period.h"
#include "music/tracker.h"

namespace music_test {

// Card-less configuration with the game's voice split (18 music voices), a
// fresh sample store and an empty module.
inline void reset_engine() {
  Sound_CFG = SoundConfig{};
  Sound_CFG.card_type = CARD_NONE;
  Init_Card(26);
  Sound_CFG.music_channels = 18;
  Unload_IT();
  it_mod = ITHeader{};
  for (auto& h : sample_header) h = SampleHeader{};
  for (auto& i : ins) i = Instrument{};
  Player_State = PlayerState{};
}

// Unique per process: ctest runs test cases in parallel processes.
inline std::string temp_path(const char* tag) {
  return ::testing::TempDir() + "music_engine_" + tag + "_" + std::to_string(getpid()) + ".it";
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Writes `bytes` to a temporary file and loads it; returns Load_IT's result.
inline int load_bytes(const std::vector<uint8_t>& bytes, const char* tag = "fixture") {
  const std::string path = temp_path(tag);
  write_file(path, bytes);
  int result = Load_IT(path.c_str());
  std::remove(path.c_str());
  return result;
}

inline int load_module(const it::Module& m, const char* tag = "fixture") {
  return load_bytes(it::write_module(m), tag);
}

// A sample of `length` bytes with a recognisable ramp of data.
inline it::Sample ramp_sample(size_t length, uint32_t c5speed = 8363) {
  it::Sample s;
  s.c5speed = c5speed;
  for (size_t i = 0; i < length; ++i) s.data.push_back(static_cast<int8_t>(i * 3 + 1));
  return s;
}

// A module of `tracks` tracks and one pattern of `rows` rows, with `samples`
// samples and one instrument per sample that plays it on every note.
inline it::Module basic_module(int tracks = 4, int rows = 64, int samples = 1) {
  it::Module m;
  for (int s = 1; s <= samples; ++s) {
    m.samples.push_back(ramp_sample(1000));
    it::Instrument in;
    in.map_all(static_cast<uint8_t>(s));
    m.instruments.push_back(in);
  }
  m.patterns.emplace_back(rows, tracks);
  m.orders = {0};
  return m;
}

inline const Cell& cell_at(int pattern, int row, int track) {
  return reinterpret_cast<const Cell*>(pattern_data[pattern])[row * pattern_tracks[pattern] + track];
}

inline void ticks(int n) {
  for (int i = 0; i < n; ++i) Tracker();
}

}  // namespace music_test

namespace music_test {

// What a test looks at after one tick, for one track's host channel.
struct TickLog {
  int row, order, tick;
  int volume, frequency, rate, trigger, status, key_on;
  int track_pan, track_volume, tempo, speed, global_volume;
  int vib_delta, trem_delta, env_volume, fade, final_volume;
};

// A module with one looped sample (C-5 at 8363 Hz, default volume 48) played
// by instrument 1 on every note, `rows` x `tracks` cells per pattern.
class Song {
 public:
  explicit Song(int rows = 8, int tracks = 2, int patterns = 1) {
    it::Sample s = ramp_sample(2000);
    s.loop = true;
    s.loop_begin = 0;
    s.loop_end = 2000;
    s.default_volume = 48;
    m.samples = {s};
    it::Instrument in;
    in.map_all(1);
    m.instruments = {in};
    m.patterns.assign(static_cast<size_t>(patterns), it::Pattern(rows, tracks));
    for (int p = 0; p < patterns; ++p) m.orders.push_back(static_cast<uint8_t>(p));
    m.initial_speed = 4;
  }
  it::Cell& at(int row, int track, int pattern = 0) { return m.patterns[pattern].at(row, track); }
  // A note (C-5 unless told) with instrument 1 and volume 32 on `track`.
  it::Cell& note(int row, int track, uint8_t effect = 0, uint8_t param = 0, uint8_t n = 60) {
    it::Cell& c = at(row, track);
    c = {n, 1, 32, effect, param};
    return c;
  }
  void start() {
    reset_engine();
    ASSERT_EQ(load_module(m, "song"), 1);
    Play(0);
  }
  // Runs n ticks; after each, records the track's host channel and clears
  // the triggers as a driver does when it starts a sample.
  std::vector<TickLog> run(int n, int track = 0) {
    std::vector<TickLog> log;
    for (int i = 0; i < n; ++i) {
      const int tick = Player_State.tick;
      Tracker();
      const PlayerState& ps = Player_State;
      const int c = ps.trk[track].host;
      const Channel& ch = ps.chan[c];
      log.push_back({ps.row, ps.order, tick, ch.volume, ch.frequency, GetFrequency(c), ch.trigger,
                     ch.status, ch.key_on, ps.trk[track].pan, ps.trk[track].track_volume,
                     ps.tempo, ps.speed, ps.global_volume, ch.vib_delta, ch.trem_delta,
                     ch.env_volume, ch.fade, Get_Volume(c)});
      for (Channel& each : Player_State.chan) each.trigger = 0;
    }
    return log;
  }
  it::Module m;
};

template <typename F>
std::vector<int> column(const std::vector<TickLog>& log, F field) {
  std::vector<int> out;
  for (const TickLog& t : log) out.push_back(field(t));
  return out;
}

}  // namespace music_test
