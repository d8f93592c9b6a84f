// Fixtures of the music engine's tests: modules built by code, written to a
// temporary file and loaded, with a card-less sound configuration.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "it/it_writer.h"
#include "music/frontend.h"
#include "music/loader.h"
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

inline std::string temp_path(const char* tag) {
  return ::testing::TempDir() + "music_engine_" + tag + ".it";
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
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
