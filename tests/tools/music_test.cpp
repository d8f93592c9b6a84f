// The music module as the game gets it: checked through an independent
// reader and player (libopenmpt, and the openmpt123 program when present).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "it/it_writer.h"
#include "music/effects.h"
#include "music/module.h"
#include "music/song.h"
#include "support/music_engine_fixtures.h"

#ifdef MORVEK_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.hpp>
#endif

namespace {

const it::Module& the_module() {
  static const it::Module m = music::make_module();
  return m;
}

const std::vector<uint8_t>& the_bytes() {
  static const std::vector<uint8_t> b = it::write_module(the_module());
  return b;
}

TEST(MusicTest, GeneratorIsDeterministicAndTheBuildWroteItsOutput) {
  EXPECT_EQ(it::write_module(music::make_module()), the_bytes());
  std::ifstream in(std::string(MORVEK_DATA_DIR) + "/morvek.it", std::ios::binary);
  if (!in) GTEST_SKIP() << "morvek.it not built yet";
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(file == the_bytes()) << "morvek.it differs from what the generator makes now";
}

TEST(MusicTest, SongStaysWithinWhatTheGamesPlayerPlays) {
  const it::Module& m = the_module();
  ASSERT_FALSE(m.orders.empty());
  EXPECT_EQ(m.orders.back(), 255);
  for (size_t i = 0; i + 1 < m.orders.size(); ++i) EXPECT_LT(m.orders[i], m.patterns.size());
  EXPECT_LE(m.samples.size(), 98u);
  EXPECT_LE(m.instruments.size(), 98u);
  for (const it::Pattern& p : m.patterns) {
    EXPECT_LE(p.tracks, 18);  // the game gives the music 18 voices
    EXPECT_LE(p.rows, 200);
    // The game's loader makes a pattern as wide as its highest track with a
    // cell; a track left out would go on running its last effect (a jump,
    // say) through the whole pattern. So every pattern uses its last track.
    bool last_track_used = false;
    for (int r = 0; r < p.rows; ++r) last_track_used |= !p.at(r, p.tracks - 1).empty();
    EXPECT_TRUE(last_track_used);
  }
  for (const it::Instrument& ins : m.instruments) {
    const it::Envelope& e = ins.volume_envelope;
    // The game's player stops a note when its envelope passes the last node:
    // every envelope ends in silence, so both players agree.
    ASSERT_TRUE(e.enabled) << ins.name;
    EXPECT_EQ(e.nodes.back().y, 0) << ins.name;
    EXPECT_EQ(ins.default_pan & 0x80, 0x80) << ins.name;  // pan comes from the tracks
  }
  for (const it::Sample& s : m.samples) {
    EXPECT_FALSE(s.data.empty()) << s.name;
    if (s.loop) {
      EXPECT_EQ(s.loop_end, s.data.size()) << s.name;
    }
  }
}

TEST(MusicTest, UsesTheEffectsAndEnvelopeFeaturesThePlayerImplements) {
  const it::Module& m = the_module();
  std::set<char> letters;
  bool note_cut_effect = false, note_delay = false, volume_commands = false;
  for (const it::Pattern& p : m.patterns)
    for (const it::Cell& c : p.cells) {
      if (c.effect) {
        const char letter = static_cast<char>('A' + c.effect - 1);
        letters.insert(letter);
        note_cut_effect |= letter == 'S' && (c.param >> 4) == 0xC;
        note_delay |= letter == 'S' && (c.param >> 4) == 0xD;
        // A zero parameter means "the last one" to the game's loader but not
        // to every player: the song writes its parameters out.
        if (c.param == 0) {
          EXPECT_NE(std::string("ABCMVX").find(letter), std::string::npos) << letter;
        }
      }
      if (c.volume != it::kNoVolume && c.volume > 64 && c.volume < 128) volume_commands = true;
      // Volume-column vibrato and a porta of speed 0 do nothing in the game.
      EXPECT_FALSE(c.volume != it::kNoVolume && (c.volume == 193 || c.volume >= 203));
    }
  for (char want : std::string("ABCDEFGHJMNOQSTVWX")) EXPECT_TRUE(letters.count(want)) << want;
  EXPECT_TRUE(note_cut_effect);
  EXPECT_TRUE(note_delay);
  EXPECT_TRUE(volume_commands);
  bool sustain = false, fadeout = false, background = false;
  for (const it::Instrument& ins : m.instruments) {
    sustain |= ins.volume_envelope.sustain;
    fadeout |= ins.fadeout > 0;
    background |= ins.nna != it::NewNoteAction::Cut;
  }
  EXPECT_TRUE(sustain && fadeout && background);
}

TEST(MusicTest, SamplesFitTheSampleStoreWithRoomToSpare) {
  const it::Module& m = the_module();
  for (const music::EffectSpec& e : music::kEffects) {
    ASSERT_LE(static_cast<size_t>(e.sample), m.samples.size());
    EXPECT_EQ(m.samples[static_cast<size_t>(e.sample - 1)].name, e.name);
  }
  // 1 MiB is the store; a 256 KiB card would need to halve the data at most
  // once or twice.
  EXPECT_LT(music::sample_store_bytes(m), 512u * 1024u);
}

// The game's own player, ticked without a card: it must walk through every
// song position in order and come back to the start, as the reference
// player does, in the same time.
TEST(MusicTest, GamesPlayerPlaysEveryPositionInOrderAndLoops) {
  music_test::reset_engine();
  ASSERT_EQ(music_test::load_module(the_module(), "music_song"), 1);
  for (const music::EffectSpec& e : music::kEffects) EXPECT_TRUE(Sample_Playable(e.sample)) << e.name;
  Play(0);
  const int positions = static_cast<int>(the_module().orders.size()) - 1;
  std::vector<int> visited = {0};
  double seconds = 0;
  for (long tick = 0; tick < 200000; ++tick) {
    seconds += 1.0 / (Player_State.tempo * 2.0 / 5.0);  // the Sound Blaster's tick length
    Tracker();
    if (Player_State.order != visited.back()) {
      visited.push_back(Player_State.order);
      if (Player_State.order == 0) break;
    }
  }
  std::vector<int> expected;
  for (int p = 0; p < positions; ++p) expected.push_back(p);
  expected.push_back(0);
  EXPECT_EQ(visited, expected);
  EXPECT_GE(seconds, 120.0);
  EXPECT_LE(seconds, 180.0);
#ifdef MORVEK_HAVE_OPENMPT
  openmpt::module mod(the_bytes());
  EXPECT_NEAR(seconds, mod.get_duration_seconds(), 1.0);
#endif
  Unload_IT();
}

#ifdef MORVEK_HAVE_OPENMPT

// Renders a module with libopenmpt: mono mix of both channels.
std::vector<float> render(const std::vector<uint8_t>& bytes, int rate, double max_seconds = 400) {
  openmpt::module mod(bytes);
  std::vector<float> out, l(4096), r(4096);
  while (out.size() < max_seconds * rate) {
    const size_t n = mod.read(rate, l.size(), l.data(), r.data());
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) out.push_back(std::max(std::fabs(l[i]), std::fabs(r[i])) * (l[i] + r[i] >= 0 ? 1 : -1));
  }
  return out;
}

float peak(const std::vector<float>& w) {
  float p = 0;
  for (float x : w) p = std::max(p, std::fabs(x));
  return p;
}

TEST(MusicTest, IndependentReaderSeesTheWritersCountsAndAPieceOfTwoToThreeMinutes) {
  const it::Module& m = the_module();
  openmpt::module mod(the_bytes());
  EXPECT_EQ(mod.get_num_orders(), static_cast<int>(m.orders.size()) - 1);  // without the closing 255
  EXPECT_EQ(mod.get_num_patterns(), static_cast<int>(m.patterns.size()));
  EXPECT_EQ(mod.get_num_instruments(), static_cast<int>(m.instruments.size()));
  EXPECT_EQ(mod.get_num_samples(), static_cast<int>(m.samples.size()));
  EXPECT_EQ(mod.get_num_channels(), music::kSongTracks);
  EXPECT_GE(mod.get_duration_seconds(), 120.0);
  EXPECT_LE(mod.get_duration_seconds(), 180.0);
}

TEST(MusicTest, OpenmptProgramReportsTheSameCountsAndDuration) {
  std::ifstream probe(std::string(MORVEK_DATA_DIR) + "/morvek.it");
  if (!probe) GTEST_SKIP() << "morvek.it not built yet";
  const std::string cmd = "openmpt123 --info '" + std::string(MORVEK_DATA_DIR) + "/morvek.it' 2>/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) GTEST_SKIP() << "cannot run openmpt123";
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) text += buf;
  if (pclose(p) != 0 || text.find("Orders") == std::string::npos) GTEST_SKIP() << "openmpt123 not available";
  auto field = [&](const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) return std::string();
    const size_t colon = text.find(':', at);
    const size_t end = text.find('\n', colon);
    std::string v = text.substr(colon + 1, end - colon - 1);
    v.erase(0, v.find_first_not_of(' '));
    return v;
  };
  const it::Module& m = the_module();
  EXPECT_EQ(field("Orders"), std::to_string(m.orders.size() - 1));
  EXPECT_EQ(field("Patterns"), std::to_string(m.patterns.size()));
  EXPECT_EQ(field("Instruments"), std::to_string(m.instruments.size()));
  EXPECT_EQ(field("Samples"), std::to_string(m.samples.size()));
  const std::string duration = field("Duration");  // "mm:ss.mmm"
  ASSERT_GE(duration.size(), 5u);
  const int minutes = std::stoi(duration.substr(0, duration.find(':')));
  EXPECT_TRUE(minutes == 2 || duration.rfind("03:00", 0) == 0) << duration;
}

TEST(MusicTest, RenderedMusicDoesNotClipAndIsNeverSilentForLong) {
  const int rate = 22050;
  const std::vector<float> w = render(the_bytes(), rate);
  ASSERT_GT(w.size(), static_cast<size_t>(120 * rate));
  EXPECT_LT(peak(w), 0.98f);
  // Every second of the loop has sound in it.
  for (size_t s = 0; s + rate <= w.size(); s += rate) {
    double e = 0;
    for (size_t i = s; i < s + rate; ++i) e += w[i] * w[i];
    EXPECT_GT(10 * std::log10(e / rate + 1e-12), -45.0) << "second " << s / rate;
  }
}

// A module that plays one sample once at `rate` Hz (C-5 with c5speed = rate).
std::vector<uint8_t> solo_module(const it::Sample& sample, uint32_t rate) {
  it::Module m;
  m.samples.push_back(sample);
  m.samples[0].c5speed = rate;
  m.samples[0].loop = false;
  it::Instrument ins;
  ins.map_all(1);
  m.instruments.push_back(ins);
  it::Pattern p(64, 1);
  p.at(0, 0) = {60, 1, 64, 0, 0};
  m.patterns.push_back(p);
  m.orders = {0};
  return it::write_module(m);
}

// Log energies at a ladder of frequencies, averaged over the sound: a coarse
// spectrum that tells the effects apart.
std::vector<double> spectrum(const std::vector<float>& w, int rate) {
  std::vector<double> bands;
  for (double hz = 100; hz < 10000; hz *= 1.5) {
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double energy = 0;
    const size_t frame = 1024;
    for (size_t s = 0; s + frame <= w.size(); s += frame) {
      double a = 0, b = 0;
      for (size_t i = s; i < s + frame; ++i) {
        const double c = w[i] + k * a - b;
        b = a;
        a = c;
      }
      energy += a * a + b * b - k * a * b;
    }
    bands.push_back(std::log10(energy + 1e-9));
  }
  const double mean = [&] { double t = 0; for (double v : bands) t += v; return t / bands.size(); }();
  for (double& v : bands) v -= mean;
  return bands;
}

TEST(MusicTest, EachEffectAloneAtItsGameRateIsDistinctAndOfSensibleLength) {
  const int rate = 44100;
  const it::Module& m = the_module();
  std::vector<std::vector<double>> spectra;
  for (const music::EffectSpec& e : music::kEffects) {
    const it::Sample& s = m.samples[static_cast<size_t>(e.sample - 1)];
    const uint32_t game_rate = static_cast<uint32_t>((e.rate_min + e.rate_max) / 2);
    std::vector<float> w = render(solo_module(s, game_rate), rate, 4.0);
    const float p = peak(w);
    ASSERT_GT(p, 0.05f) << e.name;
    EXPECT_LT(p, 1.0f) << e.name;
    size_t last = 0;
    for (size_t i = 0; i < w.size(); ++i)
      if (std::fabs(w[i]) > p * 0.01f) last = i;  // -40 dB from the peak
    const double seconds = static_cast<double>(last) / rate;
    EXPECT_GT(seconds, 0.08) << e.name;
    EXPECT_LT(seconds, e.long_sound ? 2.5 : 1.5) << e.name;
    w.resize(last + 1);
    spectra.push_back(spectrum(w, rate));
  }
  for (size_t a = 0; a < spectra.size(); ++a)
    for (size_t b = a + 1; b < spectra.size(); ++b) {
      double d = 0;
      for (size_t i = 0; i < spectra[a].size(); ++i) d += std::pow(spectra[a][i] - spectra[b][i], 2);
      EXPECT_GT(std::sqrt(d), 1.0) << music::kEffects[a].name << " vs " << music::kEffects[b].name;
    }
}

// What an UltraSound with too little memory does: keeps every f-th byte and
// divides rates and loop points by f.
it::Module reduced(const it::Module& m, int f) {
  it::Module r = m;
  for (it::Sample& s : r.samples) {
    std::vector<int8_t> d;
    for (size_t i = 0; i < s.data.size(); i += static_cast<size_t>(f)) d.push_back(s.data[i]);
    s.data = d;
    s.c5speed /= static_cast<uint32_t>(f);
    s.loop_begin /= static_cast<uint32_t>(f);
    s.loop_end = std::min<uint32_t>(s.loop_end / static_cast<uint32_t>(f), static_cast<uint32_t>(d.size()));
    if (s.loop_end <= s.loop_begin) s.loop = false;
  }
  return r;
}

std::vector<double> loudness_per_two_seconds(const std::vector<float>& w, int rate) {
  std::vector<double> out;
  for (size_t s = 0; s + 2 * rate <= w.size(); s += 2 * static_cast<size_t>(rate)) {
    double e = 0;
    for (size_t i = s; i < s + 2 * static_cast<size_t>(rate); ++i) e += w[i] * w[i];
    out.push_back(10 * std::log10(e / (2 * rate) + 1e-12));
  }
  return out;
}

TEST(MusicTest, MusicHalvedTwiceStillPlaysTheSameShape) {
  const int rate = 22050;
  const std::vector<double> full = loudness_per_two_seconds(render(the_bytes(), rate), rate);
  const std::vector<double> quarter =
      loudness_per_two_seconds(render(it::write_module(reduced(the_module(), 4)), rate), rate);
  ASSERT_EQ(full.size(), quarter.size());
  for (size_t i = 0; i < full.size(); ++i) EXPECT_NEAR(quarter[i], full[i], 3.0) << "at " << 2 * i << " s";
}

#endif

}  // namespace
